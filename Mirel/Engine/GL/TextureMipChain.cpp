/*
 * Computes the next smaller mip level of an RGBA image on the CPU, from bytes, floats or halves.
 * Each entry point halves the sides, finds for the smaller columns and rows the two larger texels
 * around their centre, and blends across first, then down. Plain bytes are blended in integer
 * steps, sRGB bytes in floating point on decoded light. The two half-float entry points share one
 * template and differ only in how a value is loaded and stored. The input must hold width x height
 * x 4 tightly packed values; feeding each result back in makes a whole chain.
 */
#include "Mirel/Engine/GL/TextureMipChain.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "Mirel/Engine/Color.h"

namespace mirel::engine {

namespace {

// The exact sRGB decoding, tabulated by byte; encoding is the engine's shared exact encoder.
const std::array<float, 256>& srgbDecodeTable() {
    // Built on the first call and shared from then on; C++ makes the initialization of a local
    // static thread-safe. Bytes 0 to 10 fall on the linear part of the curve (10 / 255 = 0.0392),
    // 11 and up on the power part.
    static const std::array<float, 256> table = [] {
        std::array<float, 256> values{};
        for (int index = 0; index < 256; ++index) {
            const double encoded = index / 255.0;
            values[static_cast<std::size_t>(index)] = static_cast<float>(
                encoded <= 0.04045 ? encoded / 12.92 : std::pow((encoded + 0.055) / 1.055, 2.4));
        }
        return values;
    }();
    return table;
}

// Where a texel centre of the smaller side falls on the larger: the two texels around it and the
// weight of the second.
struct MipTap {
    int first = 0;
    int second = 0;
    float weight = 0;
    // The weight in 1/256ths, as bytes are filtered: in two steps (across, then down), each
    // rounded to a byte.
    int fixedWeight = 0;
};

// The 128 rounds to the nearest byte, halves upwards whichever value comes first: 10 and 11 at
// weight 128 give 10 + (256 >> 8) = 11, and 11 and 10 give 11 + (0 >> 8) = 11. Weight 0 returns
// `first` and 256 returns `second` exactly.
int lerpMipBytes(int first, int second, int fixedWeight) {
    return first + (((second - first) * fixedWeight + 128) >> 8);
}

// Maps each smaller texel's centre to the larger side. From 4 to 2 the scale is 2 and the
// positions are 0.5 and 2.5: pairs (0, 1) and (2, 3), each at weight 0.5. From 5 to 2 the scale is
// 2.5 and the positions are 0.75 and 3.25: (0, 1) at 0.75 and (3, 4) at 0.25. From 3 to 1 the
// position is 1, so the middle texel alone counts.
std::vector<MipTap> mipTaps(int larger, int smaller) {
    std::vector<MipTap> taps(static_cast<std::size_t>(smaller));
    const double scale = static_cast<double>(larger) / smaller;
    for (int index = 0; index < smaller; ++index) {
        const double position = (index + 0.5) * scale - 0.5;
        const double floor = std::floor(position);
        MipTap& tap = taps[static_cast<std::size_t>(index)];
        tap.first = std::clamp(static_cast<int>(floor), 0, larger - 1);
        // A side of 1 stays 1 and has no second texel; the clamp makes both taps texel 0 there,
        // where texel 1 would lie outside the row.
        tap.second = std::clamp(static_cast<int>(floor) + 1, 0, larger - 1);
        tap.weight = static_cast<float>(position - floor);
        tap.fixedWeight = static_cast<int>(std::lround(tap.weight * 256));
    }
    return taps;
}

}  // namespace

TextureMipLevel nextTextureMipLevel(const std::uint8_t* bytes, int width, int height, bool srgb) {
    TextureMipLevel level;
    level.width = std::max(1, width / 2);
    level.height = std::max(1, height / 2);
    level.bytes.resize(static_cast<std::size_t>(level.width) * level.height * 4);
    const std::vector<MipTap> columns = mipTaps(width, level.width);
    const std::vector<MipTap> rows = mipTaps(height, level.height);
    const std::array<float, 256>& decode = srgbDecodeTable();
    const SRGBEncoder& encode = SRGBEncoder::shared();
    const auto stride = static_cast<std::size_t>(width) * 4;
    std::uint8_t* out = level.bytes.data();
    for (const MipTap& row : rows) {
        const std::uint8_t* top = bytes + static_cast<std::size_t>(row.first) * stride;
        const std::uint8_t* bottom = bytes + static_cast<std::size_t>(row.second) * stride;
        for (const MipTap& column : columns) {
            const std::size_t left = static_cast<std::size_t>(column.first) * 4;
            const std::size_t right = static_cast<std::size_t>(column.second) * 4;
            // Runs for sRGB levels only: the three colour channels are decoded to light, blended
            // and encoded once at the end. For other levels the loop is skipped and the integer
            // path below writes all four channels.
            for (std::size_t channel = 0; srgb && channel < 3; ++channel) {
                const float topLeft = decode[top[left + channel]];
                const float bottomLeft = decode[bottom[left + channel]];
                const float upper =
                    topLeft + (decode[top[right + channel]] - topLeft) * column.weight;
                const float lower =
                    bottomLeft + (decode[bottom[right + channel]] - bottomLeft) * column.weight;
                const float mixed = std::clamp(upper + (lower - upper) * row.weight, 0.0f, 1.0f);
                *out++ = encode.code(mixed);
            }
            if (srgb) {
                // An sRGB texture is filtered in floating point, its alpha too.
                const auto alpha = [&](const std::uint8_t* line, std::size_t texel) {
                    return line[texel + 3] / 255.0f;
                };
                // Rounded once, unlike the byte path, so the two can differ: alphas 0 and 1 above
                // 0 and 0 have a mean of 0.25 and give 0 here, while the byte path rounds the
                // upper pair to 1 and then 1 and 0 to 1 again.
                const float upper =
                    alpha(top, left) + (alpha(top, right) - alpha(top, left)) * column.weight;
                const float lower = alpha(bottom, left) +
                                    (alpha(bottom, right) - alpha(bottom, left)) * column.weight;
                *out++ = static_cast<std::uint8_t>(std::lround(
                    std::clamp(upper + (lower - upper) * row.weight, 0.0f, 1.0f) * 255));
                continue;
            }
            for (std::size_t channel = 0; channel < 4; ++channel) {
                const int upper =
                    lerpMipBytes(top[left + channel], top[right + channel], column.fixedWeight);
                const int lower = lerpMipBytes(bottom[left + channel], bottom[right + channel],
                                               column.fixedWeight);
                *out++ = static_cast<std::uint8_t>(lerpMipBytes(upper, lower, row.fixedWeight));
            }
        }
    }
    return level;
}

namespace {

// A half-float level's value as a float, from floats that are each a half's value or from halves.
float halfLevelValue(float value) {
    return value;
}
float halfLevelValue(std::uint16_t half) {
    return floatFromHalf(half);
}
void storeHalfLevelValue(float value, float& to) {
    to = halfPrecision(value);
}
// Goes through `halfPrecision` first, as the float overload does, so both kinds of level hold the
// same values.
void storeHalfLevelValue(float value, std::uint16_t& to) {
    to = halfOf(halfPrecision(value));
}

// The next smaller half-float level, read from and written as `In` and `Out` values: the same
// filtering whichever the two are.
template <typename In, typename Out>
void nextHalfLevelInto(const In* values, int width, int height, int levelWidth, int levelHeight,
                       Out* out) {
    const auto stride = static_cast<std::size_t>(width) * 4;
    // Both sides must halve exactly. A 1 x 8 or a 5 x 4 level takes the general path, where the
    // taps deal with the odd or single side.
    if (width == levelWidth * 2 && height == levelHeight * 2) {
        // Even sides, the common case: each texel is the mean of the 2 x 2 it covers, each
        // weight exactly a half, in the same order of operations as the general case below.
        for (int y = 0; y < levelHeight; ++y) {
            const In* top = values + static_cast<std::size_t>(y) * 2 * stride;
            const In* bottom = top + stride;
            for (std::size_t x = 0; x < static_cast<std::size_t>(levelWidth) * 4; ++x) {
                // `x` counts values, not texels. For x = 5, the second channel of texel 1, this is
                // 1 * 8 + 1 = 9, the second channel of larger texel 2; left + 4 is the same
                // channel of texel 3.
                const std::size_t left = (x / 4) * 8 + x % 4;
                const float topLeft = halfLevelValue(top[left]);
                const float bottomLeft = halfLevelValue(bottom[left]);
                const float upper = topLeft + (halfLevelValue(top[left + 4]) - topLeft) * 0.5f;
                const float lower =
                    bottomLeft + (halfLevelValue(bottom[left + 4]) - bottomLeft) * 0.5f;
                storeHalfLevelValue(upper + (lower - upper) * 0.5f, *out++);
            }
        }
        return;
    }
    const std::vector<MipTap> columns = mipTaps(width, levelWidth);
    const std::vector<MipTap> rows = mipTaps(height, levelHeight);
    for (const MipTap& row : rows) {
        const In* top = values + static_cast<std::size_t>(row.first) * stride;
        const In* bottom = values + static_cast<std::size_t>(row.second) * stride;
        for (const MipTap& column : columns) {
            const std::size_t left = static_cast<std::size_t>(column.first) * 4;
            const std::size_t right = static_cast<std::size_t>(column.second) * 4;
            for (std::size_t channel = 0; channel < 4; ++channel) {
                const float topLeft = halfLevelValue(top[left + channel]);
                const float bottomLeft = halfLevelValue(bottom[left + channel]);
                const float upper =
                    topLeft + (halfLevelValue(top[right + channel]) - topLeft) * column.weight;
                const float lower =
                    bottomLeft +
                    (halfLevelValue(bottom[right + channel]) - bottomLeft) * column.weight;
                // Not clamped to 0 to 1, unlike the sRGB bytes: half-float levels may hold
                // brighter or negative values.
                storeHalfLevelValue(upper + (lower - upper) * row.weight, *out++);
            }
        }
    }
}

}  // namespace

HalfFloatMipLevel nextHalfFloatMipLevel(const float* values, int width, int height) {
    HalfFloatMipLevel level;
    level.width = std::max(1, width / 2);
    level.height = std::max(1, height / 2);
    level.values.resize(static_cast<std::size_t>(level.width) * level.height * 4);
    nextHalfLevelInto(values, width, height, level.width, level.height, level.values.data());
    return level;
}

HalfMipLevel nextHalfMipLevel(const std::uint16_t* halves, int width, int height) {
    HalfMipLevel level;
    level.width = std::max(1, width / 2);
    level.height = std::max(1, height / 2);
    level.halves.resize(static_cast<std::size_t>(level.width) * level.height * 4);
    nextHalfLevelInto(halves, width, height, level.width, level.height, level.halves.data());
    return level;
}

}  // namespace mirel::engine
