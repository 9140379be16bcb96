#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace mirel::support {

// "YYYY-MM-DDTHH:MM:SSZ" in UTC; fractions of a second are dropped toward the past, so
// 1969-12-31T23:59:59.5Z is written as "1969-12-31T23:59:59Z".
std::string formatISO8601(std::chrono::system_clock::time_point time);

// Reads internet date-time text with whole seconds: "YYYY-MM-DDTHH:MM:SS" followed by "Z" or by
// a "+hh:mm" / "-hh:mm" offset from UTC. Every field must have its exact digit count and lie in
// range (real day of the month, leap years included; hour 0-23; minute and second 0-59;
// offset hours 0-23). Anything else, fractions of a second and times outside the clock's range
// included, gives std::nullopt.
std::optional<std::chrono::system_clock::time_point> parseISO8601(std::string_view text);

// The current time rounded down to a whole second, as it reads back from formatISO8601.
std::chrono::system_clock::time_point nowWholeSeconds();

}  // namespace mirel::support
