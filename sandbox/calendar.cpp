/*
 * Handles UTC times as text for expiry dates and timestamps. A leading date, and optionally a
 * time, is parsed into seconds, whole calendar months are added with the day clamped to the
 * month's end, and the result is written back as ISO text; extendExpiry picks whether to start
 * from the old expiry or now.
 */
#include "calendar.hpp"

#include <chrono>
#include <cstdio>

namespace korvel::sandbox {
namespace {

using namespace std::chrono;

// Splits the time into day and time of day to print "YYYY-MM-DDTHH:MM:SSZ".
std::string formatISO(sys_seconds t) {
    const auto day = floor<days>(t);
    const year_month_day date{day};
    const hh_mm_ss time{t - day};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    return text;
}

// Reads the date and, when present, the time at the start of the text;
// whatever follows (fraction, zone) is ignored.
bool parseLeadingTime(const std::string& text, sys_seconds& out) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    // All three date numbers must be read, or the text counts as unreadable.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d", &y, &mo, &d) != 3) return false;
    const year_month_day date{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
    // Impossible dates such as 2027-02-30 are refused.
    if (!date.ok()) return false;
    // The time is read only when the text has at least 19 characters and a 'T' or space after the
    // date; any part not read stays 0, so a bare date means midnight.
    if (text.size() >= 19 && (text[10] == 'T' || text[10] == ' ')) {
        std::sscanf(text.c_str() + 11, "%2d:%2d:%2d", &h, &mi, &s);
    }
    out = sys_days{date} + hours{h} + minutes{mi} + seconds{s};
    return true;
}

sys_seconds addMonths(sys_seconds t, int months) {
    const auto day = floor<days>(t);
    year_month_day date{day};
    date += std::chrono::months{months};
    // A day past the month's end is clamped to the last day: 31 January plus one month gives the
    // last day of February, keeping the time of day.
    if (!date.ok()) date = date.year() / date.month() / last;
    return sys_days{date} + (t - day);
}

}  // namespace

std::string nowISO() {
    return formatISO(floor<seconds>(system_clock::now()));
}

std::string extendExpiry(const std::string& expiry, int months) {
    const sys_seconds now = floor<seconds>(system_clock::now());
    sys_seconds from = now;
    // An expiry equal to now counts as lapsed and the period starts from now.
    if (sys_seconds old; parseLeadingTime(expiry, old) && old > now) from = old;
    return formatISO(addMonths(from, months));
}

}  // namespace korvel::sandbox
