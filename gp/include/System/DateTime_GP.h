#pragma once
// The text of a point in time in the user's short date and 24-hour time
// format, as the product engine's log shows its time stamps.
//
// The time is shown as given: no time-zone conversion is made. The user's
// format is that of the locale the environment names (LC_ALL, LC_TIME,
// LANG); an unusable locale falls back to the classic one.

#include <boost/date_time/posix_time/ptime.hpp>

#include <string>

namespace ZV::GP {

// "<short date> <HH:MM:SS>"; empty for not-a-date-time and the infinities.
std::u16string formatDateTime(const boost::posix_time::ptime& time);

} // namespace ZV::GP
