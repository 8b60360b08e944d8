/*
 * Checks the text formatDateTime gives for a time: a short date, a blank and a 24-hour time, or
 * nothing for special values. The locale comes from the environment, so tests that depend on it
 * set LC_ALL for their own duration.
 */
#include "System/DateTime_GP.h"

#include <boost/date_time/gregorian/gregorian_types.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace ZV::GP;
namespace pt = boost::posix_time;
namespace greg = boost::gregorian;

namespace {

// Runs a test under a fixed locale and puts the environment back.
class FixedLocale {
public:
    explicit FixedLocale(const char* name)
    {
        // The text is copied because setenv may invalidate the pointer from getenv. The flag keeps
        // a variable that was unset apart from one set to an empty string, so the destructor
        // restores either state.
        const char* old = std::getenv("LC_ALL");
        hadOld_ = old != nullptr;
        if (hadOld_)
            old_ = old;
        // LC_ALL outranks LANG and the other LC_ variables, so the machine's own settings cannot
        // change the result.
        setenv("LC_ALL", name, 1);
    }
    ~FixedLocale()
    {
        if (hadOld_)
            setenv("LC_ALL", old_.c_str(), 1);
        else
            unsetenv("LC_ALL");
    }

private:
    bool hadOld_ = false;
    std::string old_;
};

} // namespace

TEST(DateTime, SpecialValuesGiveNoText)
{
    EXPECT_EQ(formatDateTime(pt::ptime(pt::not_a_date_time)), u"");
    EXPECT_EQ(formatDateTime(pt::ptime(pt::pos_infin)), u"");
    EXPECT_EQ(formatDateTime(pt::ptime(pt::neg_infin)), u"");
}

TEST(DateTime, ShortDateBlankAnd24HourTime)
{
    FixedLocale locale("C");
    // Afternoon hours show the 24-hour form; microseconds are dropped, not
    // rounded.
    const pt::ptime afternoon(greg::date(2026, 12, 27), pt::hours(17) + pt::minutes(5) + pt::seconds(9) +
                                                            pt::microseconds(999999));
    EXPECT_EQ(formatDateTime(afternoon), u"12/27/26 17:05:09");
    // Midnight still prints its time, and the year keeps two digits: 2001 becomes 01.
    const pt::ptime midnight(greg::date(2001, 2, 3), pt::time_duration(0, 0, 0));
    EXPECT_EQ(formatDateTime(midnight), u"02/03/01 00:00:00");
    const pt::ptime lastSecond(greg::date(1999, 1, 31), pt::time_duration(23, 59, 59));
    EXPECT_EQ(formatDateTime(lastSecond), u"01/31/99 23:59:59");
}

TEST(DateTime, UnusableLocaleFallsBackToTheClassicFormat)
{
    FixedLocale locale("xx_NOWHERE.nothing");
    const pt::ptime time(greg::date(2026, 12, 27), pt::time_duration(8, 30, 0));
    EXPECT_EQ(formatDateTime(time), u"12/27/26 08:30:00");
}
