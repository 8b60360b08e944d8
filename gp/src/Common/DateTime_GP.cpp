/*
 * Turns a time into text: the date in the locale's own form, a space and a 24-hour clock. Special
 * values such as not-a-date-time, and dates that cannot be formatted, give an empty string.
 */
#include "System/DateTime_GP.h"

#include "System/String_GP.h"

#include <boost/date_time/gregorian/gregorian_types.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>

#include <ctime>
#include <iomanip>
#include <locale>
#include <sstream>

namespace ZV::GP {

namespace {

std::locale userLocale()
{
    try {
        // The constructor throws when the system does not have the locale; the classic one exists
        // everywhere.
        return std::locale("");
    } catch (const std::exception&) {
        return std::locale::classic();
    }
}

std::string formatted(const std::tm& fields, const char* format, const std::locale& locale)
{
    std::ostringstream out;
    out.imbue(locale);
    out << std::put_time(&fields, format);
    return out ? out.str() : std::string();
}

} // namespace

std::u16string formatDateTime(const boost::posix_time::ptime& time)
{
    if (time.is_special())
        return {};
    const boost::gregorian::date day = time.date();
    const std::int64_t micro = time.time_of_day().total_microseconds();

    std::tm fields{};
    fields.tm_year = static_cast<int>(day.year()) - 1900;
    fields.tm_mon = static_cast<int>(day.month()) - 1;
    fields.tm_mday = static_cast<int>(day.day());
    fields.tm_wday = static_cast<int>(day.day_of_week());
    fields.tm_yday = static_cast<int>(day.day_of_year()) - 1;
    // Whole units are cut out of the microseconds and fractions dropped: 47109000000 gives 13
    // hours, 785 % 60 = 5 minutes and 47109 % 60 = 9 seconds.
    fields.tm_hour = static_cast<int>(micro / 3600000000LL);
    fields.tm_min = static_cast<int>(micro / 60000000LL % 60);
    fields.tm_sec = static_cast<int>(micro / 1000000LL % 60);
    fields.tm_isdst = -1;

    const std::locale locale = userLocale();
    const std::string date = formatted(fields, "%x", locale);
    if (date.empty())
        return {};
    std::u16string text = String::fromUtf8(date);
    const std::string clock = formatted(fields, "%H:%M:%S", locale);
    // If the clock fails to format, the date stands alone.
    if (!clock.empty())
        text += u" " + String::fromUtf8(clock);
    return text;
}

} // namespace ZV::GP
