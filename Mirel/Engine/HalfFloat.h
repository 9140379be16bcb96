#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

// Half-float (IEEE 754 binary16) values as the engine's textures hold them.
namespace mirel::engine {

// The value a half-float texture holds for a float, as the driver stores both the floats it is
// given and those it renders: rounded toward zero to a half, subnormal halves kept, anything
// beyond the largest half made the largest half; infinities and NaN stay what they are.
inline float halfPrecision(float value) {
    const auto bits = std::bit_cast<std::uint32_t>(value);
    const std::uint32_t magnitude = bits & 0x7fffffffu;
    if (magnitude >= 0x38800000u && magnitude <= 0x477fe000u) [[likely]] {
        return std::bit_cast<float>(bits & 0xffffe000u);  // a normal half: 10 mantissa bits
    }
    if (magnitude < 0x38800000u) {
        return std::trunc(value * 0x1p24f) * 0x1p-24f;  // a subnormal half: steps of 2^-24
    }
    return magnitude >= 0x7f800000u ? value : std::copysign(65504.0f, value);
}

// A half's value.
inline float floatFromHalf(std::uint16_t half) {
    const std::uint32_t sign = static_cast<std::uint32_t>(half & 0x8000u) << 16;
    const std::uint32_t exponent = (half >> 10) & 0x1fu;
    const std::uint32_t mantissa = half & 0x3ffu;
    if (exponent != 0 && exponent != 31) [[likely]] {
        return std::bit_cast<float>(sign | ((exponent + 112u) << 23) | (mantissa << 13));
    }
    if (exponent == 31) {
        return std::bit_cast<float>(sign | 0x7f800000u | (mantissa << 13));
    }
    const float magnitude = static_cast<float>(mantissa) * 0x1p-24f;
    return sign != 0 ? -magnitude : magnitude;
}

// The half whose value a float is (one that `halfPrecision` keeps as it is).
inline std::uint16_t halfOf(float exactHalf) {
    const auto bits = std::bit_cast<std::uint32_t>(exactHalf);
    const auto sign = static_cast<std::uint16_t>((bits >> 16) & 0x8000u);
    const std::uint32_t magnitude = bits & 0x7fffffffu;
    if (magnitude >= 0x38800000u && magnitude < 0x7f800000u) [[likely]] {
        return static_cast<std::uint16_t>(sign | ((magnitude - 0x38000000u) >> 13));
    }
    if (magnitude >= 0x7f800000u) {
        return static_cast<std::uint16_t>(sign | (magnitude > 0x7f800000u ? 0x7e00u : 0x7c00u));
    }
    return static_cast<std::uint16_t>(
        sign | static_cast<std::uint32_t>(std::bit_cast<float>(magnitude) * 0x1p24f));
}

}  // namespace mirel::engine
