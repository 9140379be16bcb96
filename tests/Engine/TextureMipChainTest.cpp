#include "Mirel/Engine/GL/TextureMipChain.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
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

std::vector<std::uint8_t> levelBytes(const GLTexture& texture, int level, int width, int height) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(width) * height * 4);
    texture.bind(0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    return bytes;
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

}  // namespace
}  // namespace mirel::engine
