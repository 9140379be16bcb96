/*
 * Each run makes two fullscreen draws: the first reduces the motion texture to one texel per tile,
 * the second combines that with the scene and motion into the output. The tile texture and its
 * framebuffer persist between runs.
 */
#include "Mirel/Engine/Passes/MotionBlurPass.h"

#include "Mirel/Engine/GL/FullscreenTriangle.h"
#include "Mirel/Engine/GL/ShaderProgram.h"

namespace mirel::engine {

MotionBlurPass::MotionBlurPass()
    : tileMax_(std::make_unique<ShaderProgram>("FullscreenVertex.glsl", "MotionTileMax.glsl")),
      blur_(std::make_unique<ShaderProgram>("FullscreenVertex.glsl", "MotionBlur.glsl")) {}

// Defined here because the header only forward-declares ShaderProgram, and unique_ptr needs the
// complete type to delete it.
MotionBlurPass::~MotionBlurPass() = default;

void MotionBlurPass::run(const GLTexture& scene, const GLTexture& motion,
                         const GLFramebuffer& output, float intensity,
                         const FullscreenTriangle& triangle) {
    // Rounds up so a partial edge tile gets its own texel: a height of 1080 gives 1095 / 16 = 68.
    const int tilesWide = (scene.width() + kTileSize - 1) / kTileSize;
    const int tilesHigh = (scene.height() + kTileSize - 1) / kTileSize;
    if (tiles_.width() != tilesWide || tiles_.height() != tilesHigh) {
        tiles_ = GLTexture::make2D(tilesWide, tilesHigh, GL_RG16F);
        tiles_.setFilter(GL_NEAREST, GL_NEAREST);
        // Remade with the texture, since it is built on the one just replaced.
        tilesFramebuffer_ = GLFramebuffer::make({&tiles_});
    }
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    tilesFramebuffer_.bind();
    tileMax_->use();
    tileMax_->set("motion", 0);
    tileMax_->set("tileSize", kTileSize);
    tileMax_->set("tileCount", static_cast<float>(tilesFramebuffer_.width()),
                  static_cast<float>(tilesFramebuffer_.height()));
    motion.bind(0);
    // A sampler object left on this unit would override the texture's own filtering and wrapping.
    glBindSampler(0, 0);
    triangle.draw();

    // Leaves the tile framebuffer before its texture is sampled, avoiding a feedback loop.
    output.bind();
    blur_->use();
    blur_->set("scene", 0);
    blur_->set("motion", 1);
    blur_->set("tileMax", 2);
    blur_->set("viewSize", static_cast<float>(scene.width()), static_cast<float>(scene.height()));
    blur_->set("intensity", intensity);
    scene.bind(0);
    motion.bind(1);
    glBindSampler(1, 0);
    tiles_.bind(2);
    glBindSampler(2, 0);
    triangle.draw();
}

}  // namespace mirel::engine
