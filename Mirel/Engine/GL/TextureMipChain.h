#pragma once

#include <cstdint>
#include <vector>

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

// One level of a half-float RGBA texture: rows of `width` texels, 4 halves each.
struct HalfTextureMipLevel {
    int width = 0;
    int height = 0;
    std::vector<std::uint16_t> halves;
};

// The next smaller level of a half-float RGBA level, sampled as `nextTextureMipLevel` samples and
// filtered in single precision as the driver filters float textures, each value stored as
// `halfFromFloat` stores it.
HalfTextureMipLevel nextHalfTextureMipLevel(const std::uint16_t* halves, int width, int height);

// IEEE half-precision conversions with subnormals kept. A float becomes a half rounded toward
// zero, as the driver stores both the floats it is given and those it renders into a half-float
// texture; beyond the largest finite half it stays finite, infinities and NaN stay what they
// are.
std::uint16_t halfFromFloat(float value);
float floatFromHalf(std::uint16_t half);

}  // namespace mirel::engine
