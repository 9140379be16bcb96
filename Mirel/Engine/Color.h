#pragma once

#include <array>
#include <bit>
#include <cstdint>

namespace mirel::engine {

// A colour in linear-light Rec. 709 / sRGB primaries with straight (not premultiplied) alpha.
// Values above 1 are allowed for emission and HDR backgrounds.
struct Color {
    float red = 0;
    float green = 0;
    float blue = 0;
    float alpha = 1;

    friend bool operator==(const Color&, const Color&) = default;

    // From sRGB-encoded components (0...1, as colour pickers and documents hold them).
    static Color fromSRGB(float red, float green, float blue, float alpha = 1);
    static Color white() { return {1, 1, 1, 1}; }
    static Color black() { return {0, 0, 0, 1}; }
    static Color clear() { return {0, 0, 0, 0}; }
};

// The sRGB transfer function and its inverse for one component.
float srgbToLinear(float value);
float linearToSRGB(float value);
// Linear values to 8-bit sRGB codes, each the nearest in the encoded scale: 0 at or below 0 (and
// for NaN), 255 at or above 1. Loops over pixels take `shared()` once and call `code` inline.
// `boundaries_[i]` is the linear value halfway (in that scale) between codes i and i + 1. Values
// from 2^-13 up are bucketed by their exponent and top 8 mantissa bits: a bucket is at most 1/256
// of its values wide, which the curve crosses in under half a code (0.44 just below 1, less
// further down), so a bucket's first code and one comparison give the exact code.
class SRGBEncoder {
public:
    static const SRGBEncoder& shared();

    std::uint8_t code(float value) const {
        if (!(value >= kSmallest)) {
            return 0;  // below half of code 1 (and NaN)
        }
        if (value >= 1) {
            return 255;
        }
        const auto bits = std::bit_cast<std::uint32_t>(value);
        const std::uint8_t first = firstCodes_[(bits >> kDroppedBits) - kFirstKey];
        return static_cast<std::uint8_t>(first + (first < 255 && value >= boundaries_[first]));
    }

private:
    SRGBEncoder();

    static constexpr float kSmallest = 0x1p-13f;
    static constexpr int kDroppedBits = 15;  // of the 23 mantissa bits
    static constexpr std::uint32_t kFirstKey = 0x39000000u >> kDroppedBits;  // 2^-13
    static constexpr std::uint32_t kEndKey = 0x3f800000u >> kDroppedBits;    // 1
    std::array<float, 255> boundaries_{};
    std::array<std::uint8_t, kEndKey - kFirstKey> firstCodes_{};
};

}  // namespace mirel::engine
