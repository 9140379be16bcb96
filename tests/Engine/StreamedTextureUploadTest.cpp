#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "Mirel/Engine/GL/GL.h"
#include "Mirel/Engine/GL/GLTexture.h"
#include "Mirel/Engine/GL/ResourceCache.h"
#include "Mirel/Engine/GL/TextureMipRenderer.h"
#include "Mirel/Engine/Image.h"
#include "Mirel/Engine/ImageData.h"
#include "RenderTestSupport.h"
#include "TextureLevelTestSupport.h"

namespace mirel::engine {
namespace {

// A frame of noise: bytes, or halves of values between 2^-7 and 2^7.
ImageData streamedUploadFrame(int width, int height, PixelFormat format, unsigned seed) {
    std::mt19937 random(seed);
    const auto values = static_cast<std::size_t>(width) * height * 4;
    ImageData data{width, height, format, 1, {}};
    if (format == PixelFormat::rgba16Float) {
        std::uniform_int_distribution<int> half(0x2000, 0x5800);
        std::vector<std::uint16_t> halves(values);
        for (auto& value : halves) {
            value = static_cast<std::uint16_t>(half(random));
        }
        data.bytes.resize(values * 2);
        std::memcpy(data.bytes.data(), halves.data(), data.bytes.size());
        return data;
    }
    std::uniform_int_distribution<int> byte(0, 255);
    data.bytes.resize(values);
    for (auto& value : data.bytes) {
        value = static_cast<std::uint8_t>(byte(random));
    }
    return data;
}

// A video's frames through the texture cache, as a screen gets them: the first frame as a still
// picture, then frames of the same size (a stream), one of another size and one of the first size
// again. After each, the texture holds that frame and no other: level 0 is its pixels exactly,
// and each other level is the driver's own generation of them as the upload through a pixel
// buffer with levels drawn made it: exact where drawn from sides that are powers of two, within a
// step a level where rounded otherwise.
TEST(StreamedTextureUpload, EachFrameIsTheTextureTheDriversUploadMakes) {
    test::RenderHarness harness;
    struct Size {
        int width;
        int height;
    };
    for (const PixelFormat format :
         {PixelFormat::rgba8SRGB, PixelFormat::rgba8Linear, PixelFormat::rgba16Float}) {
        ResourceCache resources(harness.pipeline().environmentPrefilter());
        auto image = Image::make(streamedUploadFrame(512, 256, format, 1));
        ASSERT_NE(resources.texture(*image), nullptr);
        unsigned seed = 2;
        for (const Size size : {Size{512, 256}, Size{512, 256}, Size{300, 170}, Size{512, 256}}) {
            const ImageData frame = streamedUploadFrame(size.width, size.height, format, seed++);
            image->replace(frame);
            const GLTexture* texture = resources.texture(*image);
            ASSERT_NE(texture, nullptr);
            ASSERT_EQ(texture->width(), size.width);
            ASSERT_EQ(texture->height(), size.height);
            const int levels = GLTexture::fullMipCount(size.width, size.height);
            ASSERT_EQ(texture->levels(), levels);

            const GLenum type =
                format == PixelFormat::rgba16Float ? GL_HALF_FLOAT : GL_UNSIGNED_BYTE;
            GLTexture driver = GLTexture::make2D(size.width, size.height,
                                                 ResourceCache::textureFormat(format), levels);
            driver.upload(GL_RGBA, type, frame.bytes.data());
            driver.generateMipmaps();
            const bool exact =
                GLTexture::isPowerOfTwoSide(size.width) && GLTexture::isPowerOfTwoSide(size.height);
            for (int level = 0; level < levels; ++level) {
                const auto expected = test::storedTextureLevel(driver, level);
                const auto actual = test::storedTextureLevel(*texture, level);
                ASSERT_EQ(actual.size(), expected.size());
                int worst = 0;
                for (std::size_t index = 0; index < expected.size(); ++index) {
                    worst = std::max(worst, std::abs(expected[index] - actual[index]));
                }
                const bool drawn = std::max(size.width >> level, size.height >> level) >
                                   TextureMipRenderer::kLargestSideMadeOnCPU;
                EXPECT_LE(worst, level == 0 || (drawn && exact) ? 0 : level)
                    << static_cast<int>(format) << " " << size.width << "x" << size.height
                    << " frame " << seed - 1 << " level " << level;
            }
        }
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

}  // namespace
}  // namespace mirel::engine
