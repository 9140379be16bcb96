/*
 * Draws the scene image into the output with one fullscreen triangle, using a shader compiled for
 * just the effects the frame needs. The camera effects are reduced to a set of bits, the set picks
 * a program from a table filled on demand, and `run` hands that program its textures and uniforms.
 * A caller asks `readsMultisampled` before passing a multisampled scene, and that answer rests on
 * the same fringe test that picks the program.
 */
#include "Mirel/Engine/Passes/ToneMappingPass.h"

#include <string>
#include <vector>

#include "Mirel/Engine/GL/FullscreenTriangle.h"
#include "Mirel/Engine/GL/GLFramebuffer.h"
#include "Mirel/Engine/GL/GLTexture.h"
#include "Mirel/Engine/GL/ShaderProgram.h"
#include "Mirel/Engine/Passes/FrameScene.h"

namespace mirel::engine {

namespace {

// Each stage is its own bit, and the set indexes `programs_`: all five together give 31, the last
// of its 32 slots. A sixth stage needs a larger array.
enum Stage {
    hdrStage = 1,
    fringeStage = 2,
    contrastStage = 4,
    vignetteStage = 8,
    multisampledStage = 16
};

bool hasFringe(const CameraEffects& effects) {
    return effects.colorFringeStrength > 0 && effects.colorFringeIntensity > 0;
}

// HDR with a contrast of 0.2 and nothing else gives 1 | 4 = 5. The multisampled bit depends on the
// scene image, not on the camera, so `run` adds it.
int stagesOf(const CameraEffects& effects) {
    int stages = effects.wantsHDR ? hdrStage : 0;
    if (hasFringe(effects)) {
        stages |= fringeStage;
    }
    // Contrast may be negative, so only exactly 0 leaves its stage out.
    if (effects.contrast != 0) {
        stages |= contrastStage;
    }
    if (effects.vignettingPower > 0 && effects.vignettingIntensity > 0) {
        stages |= vignetteStage;
    }
    return stages;
}

}  // namespace

ToneMappingPass::ToneMappingPass() {
    // Every stage at once is built up front, so a shader that does not compile fails here; the
    // lighter variants are built when a frame first needs them.
    program(hdrStage | fringeStage | contrastStage | vignetteStage);
}

ToneMappingPass::~ToneMappingPass() = default;

ShaderProgram& ToneMappingPass::program(int stages) {
    auto& slot = programs_[static_cast<size_t>(stages)];
    if (!slot) {
        const auto flag = [stages](const char* name, int stage) {
            return std::string(name) + ((stages & stage) != 0 ? " 1" : " 0");
        };
        slot = std::make_unique<ShaderProgram>(
            "FullscreenVertex.glsl", "ToneMapping.glsl",
            std::vector<std::string>{
                flag("HDR", hdrStage), flag("FRINGE", fringeStage), flag("CONTRAST", contrastStage),
                flag("VIGNETTE", vignetteStage), flag("MULTISAMPLED", multisampledStage)});
    }
    return *slot;
}

bool ToneMappingPass::readsMultisampled(const CameraEffects& effects) {
    return !hasFringe(effects);
}

void ToneMappingPass::run(const GLTexture& scene, const GLTexture& adaptedExposure,
                          const GLFramebuffer& output, OutputEncoding encoding,
                          const CameraEffects& effects, const FullscreenTriangle& triangle,
                          int sceneSamples, ToneMappingBand band, const GLTexture* display) {
    output.bind();
    // The triangle covers the whole output, so the scissor is what keeps the other rows untouched.
    if (band.rows > 0) {
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, band.firstRow, output.width(), band.rows);
    }
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    if (encoding == OutputEncoding::srgb) {
        glEnable(GL_FRAMEBUFFER_SRGB);
    }
    const bool multisampled = sceneSamples > 1;
    ShaderProgram& p = program(stagesOf(effects) | (multisampled ? multisampledStage : 0));
    p.use();
    // GLSL reads a multisampled texture through a different sampler type, so the two variants name
    // this uniform differently.
    p.set(multisampled ? "sceneSamples" : "scene", 0);
    if (multisampled) {
        p.set("sampleCount", sceneSamples);
    }
    p.set("adaptedExposure", 1);
    // The scene image holds only the band, so with firstRow 200 output row 210 is its row 10.
    p.set("sceneFirstRow", band.rows > 0 ? band.firstRow : 0);
    p.set("viewSize", static_cast<float>(output.width()), static_cast<float>(output.height()));
    scene.bind(0);
    // A sampler object left on a unit would override the texture's own filtering and wrapping.
    glBindSampler(0, 0);
    adaptedExposure.bind(1);
    glBindSampler(1, 0);
    if (effects.wantsHDR && display != nullptr) {
        p.set(multisampled ? "displaySamples" : "displayShare", 2);
        display->bind(2);
        glBindSampler(2, 0);
    }
    p.set("exposureOffset", effects.exposureOffset);
    p.set("whitePoint", effects.whitePoint);
    p.set("contrast", effects.contrast);
    p.set("saturation", effects.saturation);
    p.set("vignettePower", effects.vignettingPower);
    p.set("vignetteIntensity", effects.vignettingIntensity);
    p.set("fringeStrength", effects.colorFringeStrength);
    p.set("fringeIntensity", effects.colorFringeIntensity);
    triangle.draw();
    // Left on, this would also encode what later passes write to an sRGB framebuffer.
    glDisable(GL_FRAMEBUFFER_SRGB);
    // A frame drawing only a rectangle keeps its scissor for the passes after this one.
    if (band.rows > 0) {
        glDisable(GL_SCISSOR_TEST);
    }
}

}  // namespace mirel::engine
