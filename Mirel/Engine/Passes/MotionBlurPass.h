#pragma once

#include <memory>

#include "Mirel/Engine/GL/GLFramebuffer.h"
#include "Mirel/Engine/GL/GLTexture.h"

namespace mirel::engine {

class FullscreenTriangle;
class ShaderProgram;

// Blurs along screen motion scaled by the intensity (see MotionBlur.glsl): a tile-max step, then
// the reconstruction.
class MotionBlurPass {
public:
    MotionBlurPass();
    ~MotionBlurPass();
    void run(const GLTexture& scene, const GLTexture& motion, const GLFramebuffer& output,
             float intensity, const FullscreenTriangle& triangle);

private:
    static constexpr int kTileSize = 16;
    std::unique_ptr<ShaderProgram> tileMax_;
    std::unique_ptr<ShaderProgram> blur_;
    GLTexture tiles_;
    GLFramebuffer tilesFramebuffer_;
};

}  // namespace mirel::engine
