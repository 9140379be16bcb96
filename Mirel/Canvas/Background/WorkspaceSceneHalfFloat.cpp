#include "Mirel/Canvas/Background/WorkspaceSceneHalfFloat.h"

#include <bit>
#include <cmath>

namespace mirel::canvas {

std::uint16_t halfFromFloat(float value) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
    const auto sign = static_cast<std::uint16_t>((bits >> 16) & 0x8000U);
    const std::uint32_t magnitude = bits & 0x7FFFFFFFU;
    if (magnitude >= 0x7F800000U) {
        // Infinity or NaN (NaN keeps a set mantissa bit).
        return static_cast<std::uint16_t>(sign | 0x7C00U | (magnitude > 0x7F800000U ? 0x200U : 0));
    }
    if (magnitude >= 0x477FF000U) {
        // Rounds to a value beyond the largest half (65504).
        return static_cast<std::uint16_t>(sign | 0x7C00U);
    }
    if (magnitude < 0x38800000U) {
        // Subnormal half (or zero): scale into the 10-bit mantissa with rounding to even.
        const float scaled = std::bit_cast<float>(magnitude) * 16777216.0f;  // 2^24
        const auto mantissa = static_cast<std::uint32_t>(std::nearbyint(scaled));
        return static_cast<std::uint16_t>(sign | mantissa);
    }
    const std::uint32_t exponent = (magnitude >> 23) - 112;
    std::uint32_t mantissa = magnitude & 0x7FFFFFU;
    std::uint32_t half = (exponent << 10) | (mantissa >> 13);
    const std::uint32_t rest = mantissa & 0x1FFFU;
    if (rest > 0x1000U || (rest == 0x1000U && (half & 1U) != 0)) {
        ++half;  // may carry into the exponent, which is the correct rounding
    }
    return static_cast<std::uint16_t>(sign | half);
}

}  // namespace mirel::canvas
