#pragma once

#include <array>
#include <memory>

namespace mirel::engine {

class FullscreenTriangle;
class GLFramebuffer;
class GLTexture;
class ShaderProgram;
struct CameraEffects;

// The output rows [firstRow, firstRow + rows) (from the bottom) a tone-mapping pass writes, read
// from a scene image that holds just those rows; rows 0: the whole frame from a whole scene image.
struct ToneMappingBand {
    int firstRow = 0;
    int rows = 0;
};

// Writes the output image from the HDR image: colour fringe, exposure and tone curve (HDR),
// saturation, contrast and vignette (see ToneMapping.glsl). An sRGB output is encoded by the
// framebuffer.
class ToneMappingPass {
public:
    enum class OutputEncoding { linear, srgb };
    ToneMappingPass();
    ~ToneMappingPass();
    // `sceneSamples` above 1: `scene` is the multisampled scene colour, resolved as it is read
    // (only where `readsMultisampled`), and `display` its multisampled display share. With HDR
    // `display` must be given: the pixels a display covers keep their colours.
    void run(const GLTexture& scene, const GLTexture& adaptedExposure, const GLFramebuffer& output,
             OutputEncoding encoding, const CameraEffects& effects,
             const FullscreenTriangle& triangle, int sceneSamples = 1, ToneMappingBand band = {},
             const GLTexture* display = nullptr);
    // Whether the pass can read the scene straight from its multisampled target: not with the
    // colour fringe, which filters the image between its texels.
    static bool readsMultisampled(const CameraEffects& effects);

private:
    // The program for a set of stages (bit 0 HDR, 1 fringe, 2 contrast, 3 vignette, 4 a
    // multisampled scene), built on first use: stages left out cost nothing per pixel.
    ShaderProgram& program(int stages);
    std::array<std::unique_ptr<ShaderProgram>, 32> programs_;
};

}  // namespace mirel::engine
