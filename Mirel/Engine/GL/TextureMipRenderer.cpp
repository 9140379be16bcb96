/*
 * Fills a 2D texture's mip levels from its level 0, the large ones by drawing and the small ones
 * on the CPU. `generate` first saves the GL state that drawing disturbs, then draws level after
 * level with a fullscreen triangle, each reading the one before it. When the sides are small
 * enough it reads the last drawn level back once and lets the CPU filters make and upload the
 * rest. The saved state is put back by a destructor, so it returns on exceptions too. The texture
 * has to stay bound to unit 0, with that unit active, through both halves of the work.
 */
#include "Mirel/Engine/GL/TextureMipRenderer.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "Mirel/Engine/GL/FullscreenTriangle.h"
#include "Mirel/Engine/GL/GLFramebuffer.h"
#include "Mirel/Engine/GL/GLTexture.h"
#include "Mirel/Engine/GL/ShaderProgram.h"
#include "Mirel/Engine/GL/TextureMipChain.h"

namespace mirel::engine {
namespace {

// The state drawing a level changes, read before and put back after.
class SavedMipDrawingState {
public:
    SavedMipDrawingState() {
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFramebuffer_);
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer_);
        glGetIntegerv(GL_VIEWPORT, viewport_.data());
        glGetIntegerv(GL_CURRENT_PROGRAM, &program_);
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray_);
        // The active unit is read before unit 0 is selected, or the caller's choice would be lost.
        // The texture and sampler bindings read next belong to unit 0, the one unit drawing a
        // level uses.
        glGetIntegerv(GL_ACTIVE_TEXTURE, &activeTexture_);
        glActiveTexture(GL_TEXTURE0);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture_);
        glGetIntegerv(GL_SAMPLER_BINDING, &sampler_);
        glGetBooleanv(GL_COLOR_WRITEMASK, colourMask_.data());
        for (std::size_t index = 0; index < kCapabilities.size(); ++index) {
            enabled_[index] = glIsEnabled(kCapabilities[index]);
            // With any of these left on, a level could be blended with its old texels, cut by the
            // caller's scissor box or dropped by a depth or stencil test. sRGB encoding is off as
            // well until `generate` asks for it.
            glDisable(kCapabilities[index]);
        }
    }
    ~SavedMipDrawingState() {
        for (std::size_t index = 0; index < kCapabilities.size(); ++index) {
            if (enabled_[index] == GL_TRUE) {
                glEnable(kCapabilities[index]);
            } else {
                glDisable(kCapabilities[index]);
            }
        }
        glColorMask(colourMask_[0], colourMask_[1], colourMask_[2], colourMask_[3]);
        glBindSampler(0, static_cast<GLuint>(sampler_));
        // Binds to the active unit, which must still be unit 0, so the caller's active unit is put
        // back only after this.
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture_));
        glActiveTexture(static_cast<GLenum>(activeTexture_));
        glBindVertexArray(static_cast<GLuint>(vertexArray_));
        glUseProgram(static_cast<GLuint>(program_));
        glViewport(viewport_[0], viewport_[1], viewport_[2], viewport_[3]);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawFramebuffer_));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFramebuffer_));
    }
    SavedMipDrawingState(const SavedMipDrawingState&) = delete;
    SavedMipDrawingState& operator=(const SavedMipDrawingState&) = delete;

private:
    static constexpr std::array<GLenum, 7> kCapabilities = {
        GL_BLEND,        GL_DEPTH_TEST,          GL_CULL_FACE,       GL_SCISSOR_TEST,
        GL_STENCIL_TEST, GL_POLYGON_OFFSET_FILL, GL_FRAMEBUFFER_SRGB};
    GLint drawFramebuffer_ = 0;
    GLint readFramebuffer_ = 0;
    std::array<GLint, 4> viewport_{};
    GLint program_ = 0;
    GLint vertexArray_ = 0;
    GLint activeTexture_ = GL_TEXTURE0;
    GLint texture_ = 0;
    GLint sampler_ = 0;
    std::array<GLboolean, 4> colourMask_{};
    std::array<GLboolean, kCapabilities.size()> enabled_{};
};

// The size of a level of a texture of `width` x `height`.
int mipSide(int side, int level) {
    return std::max(1, side >> level);
}

// Fills the levels after `from` of a 2D texture, bound to unit 0, on the CPU from level `from`
// as it holds it: 8-bit levels as bytes (sRGB ones filtered as light), half-float ones as halves.
void makeLevelsBelowOnCPU(const GLTexture& texture, int from) {
    int width = mipSide(texture.width(), from);
    int height = mipSide(texture.height(), from);
    const auto count = static_cast<std::size_t>(width) * height * 4;
    // The vectors hold rows with no gaps. A row length or a wider alignment left by other code
    // would make GL step differently through them and read or write past their end.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    if (texture.internalFormat() == GL_RGBA16F) {
        std::vector<std::uint16_t> larger(count);
        glGetTexImage(GL_TEXTURE_2D, from, GL_RGBA, GL_HALF_FLOAT, larger.data());
        for (int level = from + 1; level < texture.levels(); ++level) {
            HalfMipLevel next = nextHalfMipLevel(larger.data(), width, height);
            glTexSubImage2D(GL_TEXTURE_2D, level, 0, 0, next.width, next.height, GL_RGBA,
                            GL_HALF_FLOAT, next.halves.data());
            width = next.width;
            height = next.height;
            // The level just uploaded becomes the source of the next, so the texture is read back
            // once, however many levels follow. Its width and height have to move on with it.
            larger = std::move(next.halves);
        }
        return;
    }
    // Only this format is filtered as light; other formats that reach this point are filtered as
    // plain bytes.
    const bool srgb = texture.internalFormat() == GL_SRGB8_ALPHA8;
    std::vector<std::uint8_t> larger(count);
    glGetTexImage(GL_TEXTURE_2D, from, GL_RGBA, GL_UNSIGNED_BYTE, larger.data());
    for (int level = from + 1; level < texture.levels(); ++level) {
        TextureMipLevel next = nextTextureMipLevel(larger.data(), width, height, srgb);
        glTexSubImage2D(GL_TEXTURE_2D, level, 0, 0, next.width, next.height, GL_RGBA,
                        GL_UNSIGNED_BYTE, next.bytes.data());
        width = next.width;
        height = next.height;
        larger = std::move(next.bytes);
    }
}

}  // namespace

TextureMipRenderer::TextureMipRenderer()
    : triangle_(std::make_unique<FullscreenTriangle>()),
      program_(std::make_unique<ShaderProgram>("FullscreenVertex.glsl", "MipLevel.glsl")) {}

TextureMipRenderer::~TextureMipRenderer() = default;

void TextureMipRenderer::generate(const GLTexture& texture) {
    // With a single level there is nothing to fill, and the calls below address GL_TEXTURE_2D
    // only.
    if (texture.levels() <= 1 || texture.kind() != GLTexture::Kind::texture2D) {
        return;
    }
    const SavedMipDrawingState saved;
    // The levels drawn: those with a side longer than the CPU's share.
    int drawn = 0;
    // A 1024 x 512 texture has next levels with long sides 512, 256 and 128; the third is not
    // above 128, so `drawn` ends at 2 and the CPU makes level 3 and on from level 2. At 256 x 256
    // nothing is drawn and the CPU starts from level 0.
    while (drawn + 1 < texture.levels() &&
           std::max(mipSide(texture.width(), drawn + 1), mipSide(texture.height(), drawn + 1)) >
               kLargestSideMadeOnCPU) {
        ++drawn;
    }
    // An sRGB texture is filtered as light and encoded again, as the driver's generation does.
    if (texture.internalFormat() == GL_SRGB8_ALPHA8) {
        glEnable(GL_FRAMEBUFFER_SRGB);
    }
    // A mask left by the caller would keep channels out of the level, and a sampler object on unit
    // 0 would override the texture's own filter set below.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glBindSampler(0, 0);
    program_->use();
    program_->set("larger", 0);
    texture.bind(0);
    GLint filter = GL_LINEAR_MIPMAP_LINEAR;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
    // The level read from is the only one the texture shows while the next is drawn, so no level
    // is read and written at once.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    for (int level = 1; level <= drawn; ++level) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, level - 1);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, level - 1);
        const GLFramebuffer target = GLFramebuffer::make({&texture}, nullptr, level);
        target.bind();
        triangle_->draw();
    }
    // 0 and 1000 are GL's initial values for these two; without them the texture would go on
    // showing only the last level read from.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 1000);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    if (drawn + 1 < texture.levels()) {
        makeLevelsBelowOnCPU(texture, drawn);
    }
}

}  // namespace mirel::engine
