#pragma once

#include <chrono>

#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::render {

// Job times are kept to the microsecond, so that a record read back from its file (where a date
// is a number of seconds since 2001-01-01 00:00:00 UTC) equals the record written.
using RenderJobTime = std::chrono::time_point<std::chrono::system_clock, std::chrono::microseconds>;

namespace RenderJobClock {
// The current wall-clock time, to the microsecond.
RenderJobTime now();
// Seconds since 2001-01-01 00:00:00 UTC as a JSON number.
scene::JSONValue encode(RenderJobTime time);
// Throws JSONDecodingFailure for a value that is not a number or lies outside +-10^10 seconds.
RenderJobTime decode(const scene::JSONValue& value, const scene::JSONCodingPath& path);
}  // namespace RenderJobClock

}  // namespace mirel::render
