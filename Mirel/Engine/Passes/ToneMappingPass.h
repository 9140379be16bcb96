#pragma once

#include <memory>

namespace mirel::engine {

class FullscreenTriangle;
class GLFramebuffer;
class GLTexture;
class ShaderProgram;
struct CameraEffects;

// Writes the output image from the HDR image: colour fringe, exposure and tone curve (HDR),
// saturation, contrast and vignette (see ToneMapping.glsl). An sRGB output is encoded by the
// framebuffer.
class ToneMappingPass {
public:
    enum class OutputEncoding { linear, srgb };
    ToneMappingPass();
    ~ToneMappingPass();
    void run(const GLTexture& scene, const GLTexture& adaptedExposure, const GLFramebuffer& output,
             OutputEncoding encoding, const CameraEffects& effects,
             const FullscreenTriangle& triangle);

private:
    std::unique_ptr<ShaderProgram> program_;
};

}  // namespace mirel::engine
