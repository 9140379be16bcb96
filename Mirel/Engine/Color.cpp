/*
 * Converts between linear light and sRGB encoding, by formula for single values and through tables
 * built once for 8-bit codes. The boundaries must be filled first, since the bucket table is
 * searched out of them.
 */
#include "Mirel/Engine/Color.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace mirel::engine {

float srgbToLinear(float value) {
    if (value <= 0.04045f) {
        return value / 12.92f;
    }
    return std::pow((value + 0.055f) / 1.055f, 2.4f);
}

float linearToSRGB(float value) {
    if (value <= 0.0031308f) {
        return value * 12.92f;
    }
    return 1.055f * std::pow(value, 1.0f / 2.4f) - 0.055f;
}

SRGBEncoder::SRGBEncoder() {
    for (std::size_t i = 0; i < boundaries_.size(); ++i) {
        // Codes 0 and 1 meet at 0.5 / 255, about 0.000152 in linear light; this lies above 2^-13,
        // so smaller values can skip the table.
        boundaries_[i] = srgbToLinear((static_cast<float>(i) + 0.5f) / 255.0f);
    }
    for (std::size_t key = 0; key < firstCodes_.size(); ++key) {
        const auto bits = static_cast<std::uint32_t>((key + kFirstKey) << kDroppedBits);
        const auto lowest = std::bit_cast<float>(bits);
        // Counts the boundaries at or below the bucket's lowest value, so a value equal to a
        // boundary takes the higher code, as in code().
        firstCodes_[key] = static_cast<std::uint8_t>(
            std::upper_bound(boundaries_.begin(), boundaries_.end(), lowest) - boundaries_.begin());
    }
}

const SRGBEncoder& SRGBEncoder::shared() {
    static const SRGBEncoder encoder;
    return encoder;
}

Color Color::fromSRGB(float red, float green, float blue, float alpha) {
    return {srgbToLinear(red), srgbToLinear(green), srgbToLinear(blue), alpha};
}

}  // namespace mirel::engine
