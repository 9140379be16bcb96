/*
 * Converts between system clock times and internet date-time text, leaving the calendar arithmetic
 * to the chrono types. Parsing checks length, separators, digits, field ranges, offset and finally
 * the clock's range, and gives up at the first check that fails. The order matters, because the
 * fixed character positions are valid only once the length is known.
 */
#include "Mirel/Support/ISO8601.h"

#include <cstdio>
#include <limits>

namespace mirel::support {

namespace {

// Reads exactly `count` ASCII digits at `position`.
std::optional<int> digits(std::string_view text, std::size_t position, std::size_t count) {
    // Does no bounds check: the caller must know that position + count lies within the text. The
    // callers ask for four digits at most, so the value cannot overflow.
    int value = 0;
    for (std::size_t index = position; index < position + count; ++index) {
        const char c = text[index];
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

}  // namespace

std::string formatISO8601(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    // floor rounds toward the past where duration_cast would round toward zero: half a second
    // before the epoch becomes -1 s, not 0.
    const auto wholeSeconds = floor<seconds>(time);
    // Flooring to the day keeps the remainder non-negative before 1970 as well: -1 s is day -1
    // plus 86399 s, which prints as 23:59:59.
    const auto day = floor<days>(wholeSeconds);
    const year_month_day date{day};
    const hh_mm_ss clock{wholeSeconds - day};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ",
                  static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()), static_cast<int>(clock.hours().count()),
                  static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()));
    return text;
}

std::optional<std::chrono::system_clock::time_point> parseISO8601(std::string_view text) {
    using namespace std::chrono;
    // "YYYY-MM-DDTHH:MM:SS" is 19 characters; "Z" or "+hh:mm" follows.
    if (text.size() != 20 && text.size() != 25) {
        return std::nullopt;
    }
    if (text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':') {
        return std::nullopt;
    }
    const auto yearValue = digits(text, 0, 4);
    const auto monthValue = digits(text, 5, 2);
    const auto dayValue = digits(text, 8, 2);
    const auto hourValue = digits(text, 11, 2);
    const auto minuteValue = digits(text, 14, 2);
    const auto secondValue = digits(text, 17, 2);
    if (!yearValue || !monthValue || !dayValue || !hourValue || !minuteValue || !secondValue) {
        return std::nullopt;
    }
    // The calendar type accepts impossible dates without complaint; only ok() below turns away
    // month 13 or February 30.
    const year_month_day date{year{*yearValue}, month{static_cast<unsigned>(*monthValue)},
                              day{static_cast<unsigned>(*dayValue)}};
    if (!date.ok() || *hourValue > 23 || *minuteValue > 59 || *secondValue > 59) {
        return std::nullopt;
    }

    minutes offset{0};
    if (text.size() == 20) {
        if (text[19] != 'Z') {
            return std::nullopt;
        }
    } else {
        // Length 25 is certain here, so positions 19 to 24 exist.
        const char sign = text[19];
        if ((sign != '+' && sign != '-') || text[22] != ':') {
            return std::nullopt;
        }
        const auto offsetHours = digits(text, 20, 2);
        const auto offsetMinutes = digits(text, 23, 2);
        if (!offsetHours || !offsetMinutes || *offsetHours > 23 || *offsetMinutes > 59) {
            return std::nullopt;
        }
        offset = hours{*offsetHours} + minutes{*offsetMinutes};
        // The sign covers hours and minutes together: 12:00:00+02:30 is 09:30:00 UTC, and
        // 12:00:00-02:30 is 14:30:00 UTC.
        if (sign == '-') {
            offset = -offset;
        }
    }

    // Local time minus its offset from UTC is UTC.
    const seconds sinceEpoch = sys_days{date}.time_since_epoch() + hours{*hourValue} +
                               minutes{*minuteValue} + seconds{*secondValue} - offset;
    using Duration = system_clock::duration;
    // The clock's tick can be much finer than a second, so a four-digit year may not fit: with
    // 64-bit nanoseconds the range ends in 2262. Comparing in whole seconds, with a second of
    // margin at both ends, happens before the conversion that would overflow.
    constexpr auto earliest = duration_cast<seconds>(Duration::min()) + seconds{1};
    constexpr auto latest = duration_cast<seconds>(Duration::max()) - seconds{1};
    if (sinceEpoch < earliest || sinceEpoch > latest) {
        return std::nullopt;
    }
    return system_clock::time_point{duration_cast<Duration>(sinceEpoch)};
}

std::chrono::system_clock::time_point nowWholeSeconds() {
    using namespace std::chrono;
    return floor<seconds>(system_clock::now());
}

}  // namespace mirel::support
