#include "Mirel/Engine/GL/TextureMipChain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <vector>

#include "Mirel/Engine/GL/GL.h"
#include "Mirel/Engine/GL/GLContext.h"
#include "Mirel/Engine/GL/GLTexture.h"

namespace mirel::engine {
namespace {

std::vector<std::uint8_t> noisePicture(int width, int height, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(width) * height * 4);
    for (auto& value : bytes) {
        value = static_cast<std::uint8_t>(byte(random));
    }
    return bytes;
}

// One level of a texture (or of a cube face, by `target`), read back as bytes or halves.
template <typename Value>
std::vector<Value> readLevel(const GLTexture& texture, GLenum target, int level, int width,
                             int height) {
    std::vector<Value> values(static_cast<std::size_t>(width) * height * 4);
    texture.bind(0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(target, level, GL_RGBA,
                  sizeof(Value) == 1 ? GL_UNSIGNED_BYTE : static_cast<GLenum>(GL_HALF_FLOAT),
                  values.data());
    return values;
}

std::vector<std::uint8_t> levelBytes(const GLTexture& texture, int level, int width, int height) {
    return readLevel<std::uint8_t>(texture, GL_TEXTURE_2D, level, width, height);
}

// Exact answers: an even side averages the two texels it covers, an odd one samples between
// them, and sRGB channels are averaged as light (black and white give 50 % light, byte 188).
TEST(TextureMipChain, AveragesAsTheGraphicsDriverDefinesIt) {
    const std::vector<std::uint8_t> pair = {0, 10, 255, 255, 255, 21, 0, 0};
    const TextureMipLevel linear = nextTextureMipLevel(pair.data(), 2, 1, false);
    EXPECT_EQ(linear.width, 1);
    EXPECT_EQ(linear.height, 1);
    EXPECT_EQ(linear.bytes, (std::vector<std::uint8_t>{128, 16, 128, 128}));
    const TextureMipLevel srgb = nextTextureMipLevel(pair.data(), 2, 1, true);
    EXPECT_EQ(srgb.bytes[0], 188);
    EXPECT_EQ(srgb.bytes[3], 128);  // alpha is not light

    // Three texels to one: the centre of the one lies on the middle texel.
    const std::vector<std::uint8_t> three = {0, 0, 0, 0, 90, 90, 90, 90, 200, 200, 200, 200};
    EXPECT_EQ(nextTextureMipLevel(three.data(), 3, 1, false).bytes,
              (std::vector<std::uint8_t>{90, 90, 90, 90}));
}

// Against the driver's own generation on the headless context, for even and odd sides, in both
// encodings. Each level is made from the one above, so a step of rounding may add up: level n is
// within n steps of a byte, and on average far closer.
TEST(TextureMipChain, MatchesTheDriversMipmapsWithinRounding) {
    GLContext context;
    GLContext::MakeCurrent current(context);
    struct Case {
        int width;
        int height;
        GLenum format;
    };
    for (const Case& shape : {Case{64, 32, GL_RGBA8}, Case{75, 38, GL_SRGB8_ALPHA8},
                              Case{33, 7, GL_RGBA8}, Case{48, 48, GL_SRGB8_ALPHA8}}) {
        const std::vector<std::uint8_t> picture = noisePicture(shape.width, shape.height, 7);
        const int levels = GLTexture::fullMipCount(shape.width, shape.height);
        GLTexture driver = GLTexture::make2D(shape.width, shape.height, shape.format, levels);
        driver.upload(GL_RGBA, GL_UNSIGNED_BYTE, picture.data());
        driver.generateMipmaps();
        GLTexture ours = GLTexture::make2D(shape.width, shape.height, shape.format, levels);
        ours.uploadWithMipmaps(picture.data(), shape.format == GL_SRGB8_ALPHA8);
        int width = shape.width;
        int height = shape.height;
        for (int level = 1; level < levels; ++level) {
            width = std::max(1, width / 2);
            height = std::max(1, height / 2);
            const auto expected = levelBytes(driver, level, width, height);
            const auto actual = levelBytes(ours, level, width, height);
            int worst = 0;
            double total = 0;
            for (std::size_t index = 0; index < expected.size(); ++index) {
                const int difference = std::abs(expected[index] - actual[index]);
                worst = std::max(worst, difference);
                total += difference;
            }
            EXPECT_LE(worst, level) << shape.width << "x" << shape.height << " level " << level;
            EXPECT_LE(total / static_cast<double>(expected.size()), 0.25)
                << shape.width << "x" << shape.height << " level " << level;
        }
    }
}

// Float pictures of light: values over many orders of magnitude, tiny ones among them, most of
// them between two halves.
std::vector<float> noiseLight(int width, int height, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> exponent(-16.0f, 12.0f);
    std::vector<float> values(static_cast<std::size_t>(width) * height * 4);
    for (auto& value : values) {
        value = std::exp2(exponent(random));
    }
    return values;
}

// Whether two floats are the same bits.
bool sameBits(float first, float second) {
    return std::bit_cast<std::uint32_t>(first) == std::bit_cast<std::uint32_t>(second);
}

std::vector<std::uint16_t> halfLevel(const GLTexture& texture, GLenum target, int level, int width,
                                     int height) {
    return readLevel<std::uint16_t>(texture, target, level, width, height);
}

// Rounding toward zero at the edges of the format's range, with subnormals kept.
TEST(TextureMipChain, KeepsFloatsAsTheDriverStoresThemInHalves) {
    struct Case {
        float value;
        std::uint16_t half;
    };
    const float infinity = std::numeric_limits<float>::infinity();
    for (const Case& conversion : {
             Case{0.0f, 0x0000},
             Case{-0.0f, 0x8000},
             Case{1.0f, 0x3c00},
             Case{-2.0f, 0xc000},
             Case{65504.0f, 0x7bff},  // the largest half
             Case{65535.0f, 0x7bff},
             Case{-1e6f, 0xfbff},            // stays finite
             Case{0x1p-14f, 0x0400},         // the smallest normal half
             Case{0x1p-24f, 0x0001},         // the smallest subnormal
             Case{0x1.8p-24f, 0x0001},       // between it and the next
             Case{0x1p-25f, 0x0000},         // below it
             Case{-0x1p-25f, 0x8000},        // below it, negative
             Case{0x1.ffep-15f, 0x03ff},     // just below the smallest normal
             Case{1.0f + 0x3p-11f, 0x3c01},  // between two halves
             Case{-1.0f - 0x3p-11f, 0xbc01},
             Case{infinity, 0x7c00},
             Case{-infinity, 0xfc00},
         }) {
        EXPECT_TRUE(sameBits(halfPrecision(conversion.value), floatFromHalf(conversion.half)))
            << conversion.value;
    }
    EXPECT_TRUE(std::isnan(halfPrecision(std::nanf(""))));
    EXPECT_TRUE(std::isnan(floatFromHalf(0x7e00)));
    // Every finite half is kept as it is, and its value gives it back.
    for (std::uint32_t half = 0; half < 0x10000u; ++half) {
        const float value = floatFromHalf(static_cast<std::uint16_t>(half));
        if ((half & 0x7c00u) != 0x7c00u) {
            ASSERT_TRUE(sameBits(halfPrecision(value), value)) << half;
            ASSERT_EQ(halfOf(value), half);
        }
    }
    EXPECT_EQ(halfOf(infinity), 0x7c00);
    EXPECT_EQ(halfOf(-infinity), 0xfc00);
    EXPECT_EQ(halfOf(std::nanf("")) & 0x7e00, 0x7e00);
}

// Half-float levels against the driver's generation, in 2D and for each face of a cube. The
// driver filters in single precision and stores toward zero, as the CPU does, so with sides that
// are powers of two every level is the same to the bit. Elsewhere its interpolated sample
// positions carry a float's rounding, which moves a value by a step of the half or by a
// millionth of the picture's range.
TEST(TextureMipChain, MatchesTheDriversHalfFloatMipmaps) {
    GLContext context;
    GLContext::MakeCurrent current(context);
    struct Case {
        int width;
        int height;
        bool cube;
    };
    for (const Case& shape :
         {Case{64, 32, false}, Case{1, 16, false}, Case{32, 32, true}, Case{75, 38, false},
          Case{33, 7, false}, Case{1, 9, false}, Case{24, 24, true}}) {
        const bool exact = std::has_single_bit(static_cast<unsigned>(shape.width)) &&
                           std::has_single_bit(static_cast<unsigned>(shape.height));
        const int levels = GLTexture::fullMipCount(shape.width, shape.height);
        const int faces = shape.cube ? 6 : 1;
        const auto make = [&] {
            return shape.cube ? GLTexture::makeCube(shape.width, GL_RGBA16F, levels)
                              : GLTexture::make2D(shape.width, shape.height, GL_RGBA16F, levels);
        };
        // The same picture three ways: the driver's generation, the levels made from the floats
        // before they are uploaded, and the levels made from what the texture holds.
        GLTexture driver = make();
        GLTexture uploaded = make();
        GLTexture readBack = make();
        for (int face = 0; face < faces; ++face) {
            const int target = shape.cube ? face : -1;
            auto picture = noiseLight(shape.width, shape.height, 11 + face);
            driver.upload(GL_RGBA, GL_FLOAT, picture.data(), target);
            readBack.upload(GL_RGBA, GL_FLOAT, picture.data(), target);
            std::transform(picture.begin(), picture.end(), picture.begin(), halfPrecision);
            uploaded.uploadFloatsWithHalfMipmaps(picture.data(), target);
        }
        driver.generateMipmaps();
        readBack.generateHalfMipmapsOnCPU();
        const float tolerance = 0x1p12f * 1e-6f;  // the pictures reach 2^12
        for (int face = 0; face < faces; ++face) {
            const GLenum target = shape.cube
                                      ? static_cast<GLenum>(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face)
                                      : static_cast<GLenum>(GL_TEXTURE_2D);
            for (int level = 1; level < levels; ++level) {
                const int width = std::max(1, shape.width >> level);
                const int height = std::max(1, shape.height >> level);
                const auto expected = halfLevel(driver, target, level, width, height);
                for (const GLTexture* ours : {&uploaded, &readBack}) {
                    const auto actual = halfLevel(*ours, target, level, width, height);
                    int differing = 0;
                    for (std::size_t index = 0; index < expected.size(); ++index) {
                        const float difference =
                            std::abs(floatFromHalf(expected[index]) - floatFromHalf(actual[index]));
                        differing += expected[index] != actual[index];
                        EXPECT_TRUE(std::abs(expected[index] - actual[index]) <= 1 ||
                                    difference <= tolerance)
                            << shape.width << "x" << shape.height << " face " << face << " level "
                            << level << " value " << index;
                    }
                    if (exact) {
                        EXPECT_EQ(differing, 0) << shape.width << "x" << shape.height << " face "
                                                << face << " level " << level;
                    }
                }
            }
        }
    }
}

// Floats uploaded to a half-float texture are stored by the driver as `halfPrecision` keeps them,
// so levels made from those values start from what the texture holds.
TEST(TextureMipChain, RoundsUploadedFloatsAsTheDriverDoes) {
    GLContext context;
    GLContext::MakeCurrent current(context);
    std::mt19937 random(5);
    std::uniform_real_distribution<float> exponent(-26.0f, 16.0f);
    std::uniform_int_distribution<std::uint32_t> lowBits(0, 0x3fffu);
    std::vector<float> values(64 * 16 * 4);
    for (std::size_t index = 0; index < values.size(); ++index) {
        float value = std::exp2(exponent(random));
        // Every fourth value lies halfway between two halves.
        if (index % 4 == 0) {
            value =
                std::bit_cast<float>((std::bit_cast<std::uint32_t>(value) & ~0x1fffu) | 0x1000u);
        } else {
            value = std::bit_cast<float>(std::bit_cast<std::uint32_t>(value) ^ lowBits(random));
        }
        values[index] = std::min(value, 65504.0f);
    }
    GLTexture texture = GLTexture::make2D(64, 16, GL_RGBA16F);
    texture.upload(GL_RGBA, GL_FLOAT, values.data());
    const auto stored = halfLevel(texture, GL_TEXTURE_2D, 0, 64, 16);
    for (std::size_t index = 0; index < values.size(); ++index) {
        ASSERT_TRUE(sameBits(floatFromHalf(stored[index]), halfPrecision(values[index])))
            << values[index];
    }
}

}  // namespace
}  // namespace mirel::engine
