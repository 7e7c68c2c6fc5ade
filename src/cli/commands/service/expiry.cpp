// The expiry reader of service.hpp, apart from the commands so it builds on
// its own.
#include "cli/commands/service/service.hpp"

#include <cctype>
#include <cstdint>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "cli/console.hpp"
#include "cli/format.hpp"

namespace korvel::cli {
namespace {

using SystemTime = std::chrono::system_clock::time_point;

// A moment read from an expiry text, kept as whole seconds since the epoch
// plus nanoseconds so far-off years neither overflow nor lose the date.
struct Moment {
    std::chrono::year_month_day date;
    std::int64_t seconds = 0;  // since 1970-01-01T00:00:00Z
    std::int64_t nanos = 0;
};

// Reads the text from left to right; every step fails on a mismatch.
class Scanner {
public:
    explicit Scanner(std::string_view text) : text_(text) {}

    bool atEnd() const { return at_ == text_.size(); }

    bool literal(char c) {
        if (at_ >= text_.size() || text_[at_] != c) return false;
        ++at_;
        return true;
    }

    // Exactly `count` digits.
    std::optional<int> digits(std::size_t count) {
        int value = 0;
        for (std::size_t i = 0; i < count; ++i) {
            if (!isDigitAt(at_ + i)) return std::nullopt;
            value = value * 10 + (text_[at_ + i] - '0');
        }
        at_ += count;
        return value;
    }

    // One or two digits, as hours may be written.
    std::optional<int> oneOrTwoDigits() { return digits(isDigitAt(at_ + 1) ? 2 : 1); }

    // A "." and at least one digit; gives nanoseconds (digits past the ninth
    // are below the clock's resolution and dropped). Absent: zero.
    std::optional<std::int64_t> optionalFraction() {
        if (at_ >= text_.size() || text_[at_] != '.') return 0;
        if (!isDigitAt(at_ + 1)) return std::nullopt;
        ++at_;
        std::int64_t nanos = 0;
        int used = 0;
        for (; isDigitAt(at_); ++at_) {
            if (used < 9) {
                nanos = nanos * 10 + (text_[at_] - '0');
                ++used;
            }
        }
        for (; used < 9; ++used) nanos *= 10;
        return nanos;
    }

private:
    bool isDigitAt(std::size_t i) const {
        return i < text_.size() && std::isdigit(static_cast<unsigned char>(text_[i]));
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

// YYYY-MM-DD, a day that exists in the calendar.
std::optional<std::chrono::year_month_day> scanDate(Scanner& in) {
    const auto year = in.digits(4);
    if (!year || !in.literal('-')) return std::nullopt;
    const auto month = in.digits(2);
    if (!month || !in.literal('-')) return std::nullopt;
    const auto day = in.digits(2);
    if (!day) return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year{*year}, std::chrono::month(static_cast<unsigned>(*month)),
                                           std::chrono::day(static_cast<unsigned>(*day))};
    if (!date.ok()) return std::nullopt;
    return date;
}

// H:MM:SS or HH:MM:SS with an optional fraction; gives seconds into the day
// and the nanoseconds.
std::optional<std::pair<std::int64_t, std::int64_t>> scanTime(Scanner& in) {
    const auto hours = in.oneOrTwoDigits();
    if (!hours || *hours > 23 || !in.literal(':')) return std::nullopt;
    const auto minutes = in.digits(2);
    if (!minutes || *minutes > 59 || !in.literal(':')) return std::nullopt;
    const auto seconds = in.digits(2);
    if (!seconds || *seconds > 59) return std::nullopt;
    const auto nanos = in.optionalFraction();
    if (!nanos) return std::nullopt;
    return std::pair<std::int64_t, std::int64_t>{*hours * 3600 + *minutes * 60 + *seconds, *nanos};
}

Moment momentOf(std::chrono::year_month_day date, std::int64_t secondsIntoDay, std::int64_t nanos) {
    const auto days = std::chrono::sys_days(date).time_since_epoch().count();
    return {date, static_cast<std::int64_t>(days) * 86400 + secondsIntoDay, nanos};
}

// The three accepted forms, all UTC: "2025-03-01T10:00:00Z",
// "2025-03-01 10:00:00", "2025-03-01". Each must match the whole text.
std::optional<Moment> parseExpiry(std::string_view text) {
    for (const char separator : {'T', ' '}) {
        Scanner in(text);
        const auto date = scanDate(in);
        if (!date || !in.literal(separator)) continue;
        const auto time = scanTime(in);
        if (!time) continue;
        if (separator == 'T' && !in.literal('Z')) continue;
        if (in.atEnd()) return momentOf(*date, time->first, time->second);
    }
    Scanner in(text);
    const auto date = scanDate(in);
    if (date && in.atEnd()) return momentOf(*date, 0, 0);
    return std::nullopt;
}

// Whole days from now to the moment, truncated toward zero either way.
std::int64_t daysLeft(const Moment& expiry, SystemTime now) {
    const auto sinceEpoch = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
    const __int128 nowNanos = sinceEpoch;
    const __int128 expiryNanos = static_cast<__int128>(expiry.seconds) * 1'000'000'000 + expiry.nanos;
    constexpr __int128 nanosPerDay = static_cast<__int128>(86400) * 1'000'000'000;
    return static_cast<std::int64_t>((expiryNanos - nowNanos) / nanosPerDay);
}

std::string isoDate(std::chrono::year_month_day date) {
    return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                       static_cast<unsigned>(date.day()));
}

}  // namespace

std::string formatExpiryWithDays(std::string_view expiry, SystemTime now, const Palette& c) {
    if (expiry.empty()) return "N/A";
    const auto moment = parseExpiry(expiry);
    if (!moment) return formatDate(expiry);

    const std::int64_t days = daysLeft(*moment, now);
    const std::string date = isoDate(moment->date);
    if (days < 0) return fmt::format("{} ({}expired{})", date, c.red, c.reset);
    if (days == 0) return fmt::format("{} ({}today{})", date, c.yellow, c.reset);
    if (days == 1) return fmt::format("{} ({}1 day left{})", date, c.yellow, c.reset);
    if (days <= 7) return fmt::format("{} ({}{} days left{})", date, c.yellow, days, c.reset);
    return fmt::format("{} ({} days left)", date, days);
}

}  // namespace korvel::cli
