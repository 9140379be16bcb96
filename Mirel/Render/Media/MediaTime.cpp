/*
 * Converts between floating-point seconds and whole ticks of a timescale; what cannot be converted
 * becomes the invalid time one way and NaN the other.
 */
#include "Mirel/Render/Media/MediaTime.h"

#include <cmath>
#include <limits>

namespace mirel::render {

MediaTime MediaTime::fromSeconds(double seconds, std::int32_t timescale) {
    if (timescale <= 0 || !std::isfinite(seconds)) {
        return {};
    }
    // At timescale 600, 0.011 s is 6.6 ticks and becomes 7.
    const double ticks = std::round(seconds * timescale);
    // 2^62 keeps sums of two times inside the signed range.
    if (!std::isfinite(ticks) || std::fabs(ticks) > 4.6e18) {
        return {};
    }
    return {static_cast<std::int64_t>(ticks), timescale};
}

double MediaTime::seconds() const {
    if (!isNumeric()) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    return static_cast<double>(value) / timescale;
}

}  // namespace mirel::render
