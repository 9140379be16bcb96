#include "Mirel/Engine/GL/TextureMipRenderer.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "Mirel/Engine/GL/GL.h"
#include "Mirel/Engine/GL/GLContext.h"
#include "Mirel/Engine/GL/GLFramebuffer.h"
#include "Mirel/Engine/GL/GLTexture.h"
#include "TextureLevelTestSupport.h"

namespace mirel::engine {
namespace {

// The levels made by our own program against the driver's generation, in each format a stream
// is uploaded in, for sides that are and are not powers of two, small ones (every level made on
// the CPU) and large ones (the large levels drawn, the small ones made on the CPU from the last
// drawn). Drawn levels sample the same levels with the same filtering and store the same way;
// only the interpolated sample positions round a little differently, which shows with sides that
// are not powers of two, by a step of the format at most. Levels made on the CPU are within the
// CPU chain's rounding of the driver's: a step a level at most.
TEST(TextureMipRenderer, DrawsTheDriversMipmaps) {
    GLContext context;
    GLContext::MakeCurrent current(context);
    TextureMipRenderer renderer;
    struct Case {
        int width;
        int height;
        GLenum format;
    };
    std::mt19937 random(3);
    for (const Case& shape :
         {Case{64, 32, GL_SRGB8_ALPHA8}, Case{64, 64, GL_RGBA8}, Case{32, 16, GL_RGBA16F},
          Case{75, 38, GL_SRGB8_ALPHA8}, Case{33, 7, GL_RGBA8}, Case{1, 9, GL_SRGB8_ALPHA8},
          Case{45, 20, GL_RGBA16F}, Case{1024, 512, GL_SRGB8_ALPHA8},
          Case{600, 300, GL_SRGB8_ALPHA8}, Case{256, 512, GL_RGBA8}, Case{300, 170, GL_RGBA8},
          Case{512, 256, GL_RGBA16F}, Case{1, 300, GL_SRGB8_ALPHA8}}) {
        const bool half = shape.format == GL_RGBA16F;
        const int levels = GLTexture::fullMipCount(shape.width, shape.height);
        const auto count = static_cast<std::size_t>(shape.width) * shape.height * 4;
        std::vector<std::uint8_t> bytes(count);
        std::vector<std::uint16_t> halves(count);
        std::uniform_int_distribution<int> byte(0, 255);
        std::uniform_int_distribution<int> halfValue(0x2000, 0x5800);  // 2^-7 to 2^7
        for (std::size_t index = 0; index < count; ++index) {
            bytes[index] = static_cast<std::uint8_t>(byte(random));
            halves[index] = static_cast<std::uint16_t>(halfValue(random));
        }
        const void* pixels = half ? static_cast<const void*>(halves.data()) : bytes.data();
        const GLenum type = half ? GL_HALF_FLOAT : GL_UNSIGNED_BYTE;
        GLTexture driver = GLTexture::make2D(shape.width, shape.height, shape.format, levels);
        driver.upload(GL_RGBA, type, pixels);
        driver.generateMipmaps();
        GLTexture ours = GLTexture::make2D(shape.width, shape.height, shape.format, levels);
        ours.upload(GL_RGBA, type, pixels);
        renderer.generate(ours);
        const bool exact =
            (shape.width & (shape.width - 1)) == 0 && (shape.height & (shape.height - 1)) == 0;
        for (int level = 1; level < levels; ++level) {
            const auto expected = test::storedTextureLevel(driver, level);
            const auto actual = test::storedTextureLevel(ours, level);
            int worst = 0;
            for (std::size_t index = 0; index < expected.size(); ++index) {
                worst = std::max(worst, std::abs(expected[index] - actual[index]));
            }
            const bool drawn = std::max(shape.width >> level, shape.height >> level) >
                               TextureMipRenderer::kLargestSideMadeOnCPU;
            EXPECT_LE(worst, drawn && exact ? 0 : level)
                << shape.width << "x" << shape.height << " format " << shape.format << " level "
                << level;
        }
    }
}

// Drawing the levels leaves the state a pass set up as it was: its framebuffer, viewport,
// program, texture and enables.
TEST(TextureMipRenderer, GivesBackTheStateItDrawsWith) {
    GLContext context;
    GLContext::MakeCurrent current(context);
    TextureMipRenderer renderer;
    GLTexture pass = GLTexture::make2D(8, 8, GL_RGBA8);
    const GLFramebuffer target = GLFramebuffer::make({&pass});
    target.bind();
    glViewport(1, 2, 5, 6);
    glEnable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_FRAMEBUFFER_SRGB);
    glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE);
    GLTexture stream = GLTexture::make2D(16, 16, GL_SRGB8_ALPHA8, 5);
    pass.bind(0);
    glActiveTexture(GL_TEXTURE3);

    renderer.generate(stream);

    GLint framebuffer = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
    EXPECT_EQ(static_cast<GLuint>(framebuffer), target.name());
    std::array<GLint, 4> viewport{};
    glGetIntegerv(GL_VIEWPORT, viewport.data());
    EXPECT_EQ(viewport, (std::array<GLint, 4>{1, 2, 5, 6}));
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_FRAMEBUFFER_SRGB));
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    std::array<GLboolean, 4> mask{};
    glGetBooleanv(GL_COLOR_WRITEMASK, mask.data());
    EXPECT_EQ(mask, (std::array<GLboolean, 4>{GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE}));
    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    EXPECT_EQ(active, GL_TEXTURE3);
    glActiveTexture(GL_TEXTURE0);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), pass.name());
    // The stream shows all its levels again, filtered between them.
    stream.bind(0);
    GLint base = -1;
    GLint filter = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, &base);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
    EXPECT_EQ(base, 0);
    EXPECT_EQ(filter, GL_LINEAR_MIPMAP_LINEAR);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
}  // namespace mirel::engine
