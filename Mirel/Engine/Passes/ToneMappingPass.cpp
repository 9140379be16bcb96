#include "Mirel/Engine/Passes/ToneMappingPass.h"

#include "Mirel/Engine/GL/FullscreenTriangle.h"
#include "Mirel/Engine/GL/GLFramebuffer.h"
#include "Mirel/Engine/GL/GLTexture.h"
#include "Mirel/Engine/GL/ShaderProgram.h"
#include "Mirel/Engine/Passes/FrameScene.h"

namespace mirel::engine {

ToneMappingPass::ToneMappingPass()
    : program_(std::make_unique<ShaderProgram>("FullscreenVertex.glsl", "ToneMapping.glsl")) {}

ToneMappingPass::~ToneMappingPass() = default;

void ToneMappingPass::run(const GLTexture& scene, const GLTexture& adaptedExposure,
                          const GLFramebuffer& output, OutputEncoding encoding,
                          const CameraEffects& effects, const FullscreenTriangle& triangle) {
    output.bind();
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    if (encoding == OutputEncoding::srgb) {
        glEnable(GL_FRAMEBUFFER_SRGB);
    }
    ShaderProgram& p = *program_;
    p.use();
    p.set("scene", 0);
    p.set("adaptedExposure", 1);
    scene.bind(0);
    glBindSampler(0, 0);
    adaptedExposure.bind(1);
    glBindSampler(1, 0);
    p.set("hdrEnabled", effects.wantsHDR ? 1 : 0);
    p.set("exposureOffset", effects.exposureOffset);
    p.set("whitePoint", effects.whitePoint);
    p.set("contrast", effects.contrast);
    p.set("saturation", effects.saturation);
    p.set("vignettePower", effects.vignettingPower);
    p.set("vignetteIntensity", effects.vignettingIntensity);
    p.set("fringeStrength", effects.colorFringeStrength);
    p.set("fringeIntensity", effects.colorFringeIntensity);
    triangle.draw();
    glDisable(GL_FRAMEBUFFER_SRGB);
}

}  // namespace mirel::engine
