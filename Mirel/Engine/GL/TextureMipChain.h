#pragma once

#include <cstdint>
#include <vector>

#include "Mirel/Engine/HalfFloat.h"

namespace mirel::engine {

// One level of an 8-bit RGBA texture: rows of `width` texels, 4 bytes each, tightly packed.
struct TextureMipLevel {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bytes;
};

// The next smaller mipmap level of an 8-bit RGBA level (each side halved, rounded down, at least
// 1), as the graphics driver's mipmap generation makes it: each texel is the bilinear sample of
// the larger level at its centre (for an even side, the mean of the two texels it covers), edges
// clamped. With `srgb` the colour channels are filtered as linear light and encoded again, alpha
// as it is. On the CPU it costs a fraction of the driver's on a software renderer, which first
// compiles a shader for it.
TextureMipLevel nextTextureMipLevel(const std::uint8_t* bytes, int width, int height, bool srgb);

// One level of a half-float RGBA texture as floats, each the value of a half: rows of `width`
// texels, 4 values each.
struct HalfFloatMipLevel {
    int width = 0;
    int height = 0;
    std::vector<float> values;
};

// The next smaller level of a half-float RGBA level given as floats, each the value of a half:
// sampled as `nextTextureMipLevel` samples, filtered in single precision as the driver filters
// float textures, and each value kept as `halfPrecision` keeps it, which is how the driver stores
// what it renders into a half-float level.
HalfFloatMipLevel nextHalfFloatMipLevel(const float* values, int width, int height);

// One level of a half-float RGBA texture as its halves: rows of `width` texels, 4 halves each.
struct HalfMipLevel {
    int width = 0;
    int height = 0;
    std::vector<std::uint16_t> halves;
};

// The same level as `nextHalfFloatMipLevel` makes, from and as halves: a picture kept as halves
// gets its levels without a copy of it as floats.
HalfMipLevel nextHalfMipLevel(const std::uint16_t* halves, int width, int height);

}  // namespace mirel::engine
