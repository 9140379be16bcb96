/*
 * Reads the clock for job times and converts them to and from the seconds stored in JSON.
 */
#include "Mirel/Render/Jobs/RenderJobTime.h"

#include <cmath>

#include "Mirel/Scene/JSON/JSONRecordReader.h"

namespace mirel::render::RenderJobClock {
namespace {

// 2001-01-01 00:00:00 UTC in Unix seconds.
constexpr std::int64_t kReferenceEpochUnixSeconds = 978'307'200;
// Keeps the conversion within range: 1e10 seconds are 1e16 microseconds, well inside a 64-bit
// integer.
constexpr double kLargestSeconds = 1e10;

}  // namespace

RenderJobTime now() {
    return std::chrono::time_point_cast<std::chrono::microseconds>(
        std::chrono::system_clock::now());
}

// Unix time 978,307,201.5 s becomes 1,500,000 microseconds after the reference date and is stored
// as 1.5.
scene::JSONValue encode(RenderJobTime time) {
    const std::int64_t micros =
        time.time_since_epoch().count() - kReferenceEpochUnixSeconds * 1'000'000;
    return static_cast<double>(micros) / 1e6;
}

RenderJobTime decode(const scene::JSONValue& value, const scene::JSONCodingPath& path) {
    const double seconds = scene::decodeJSONDouble(value, path);
    // Written as a negated comparison so that NaN is rejected too.
    if (!(std::fabs(seconds) <= kLargestSeconds)) {
        throw scene::JSONDecodingFailure(scene::JSONDecodingFailure::Kind::dataCorrupted, path,
                                         "The date is out of range.");
    }
    // Rounding restores the exact microsecond where truncation could lose one to binary fractions.
    const auto micros = static_cast<std::int64_t>(std::llround(seconds * 1e6));
    return RenderJobTime(
        std::chrono::microseconds(micros + kReferenceEpochUnixSeconds * 1'000'000));
}

}  // namespace mirel::render::RenderJobClock
