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
                          const GLFramebuffer& output, bool srgbOutput, const FrameEffects& effects,
                          const FullscreenTriangle& triangle) {
    output.bind();
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    if (srgbOutput) {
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
    p.set("hdrEnabled", effects.hdr ? 1 : 0);
    p.set("adaptationEnabled", effects.hdr && effects.exposureAdaptation ? 1 : 0);
    p.set("exposureOffset", effects.exposureOffset);
    p.set("whitePoint", effects.whitePoint);
    p.set("contrast", effects.contrast);
    p.set("saturation", effects.saturation);
    p.set("vignettePower", effects.vignettePower);
    p.set("vignetteIntensity", effects.vignetteIntensity);
    p.set("fringeStrength", effects.fringeStrength);
    p.set("fringeIntensity", effects.fringeIntensity);
    triangle.draw();
    glDisable(GL_FRAMEBUFFER_SRGB);
}

}  // namespace mirel::engine
