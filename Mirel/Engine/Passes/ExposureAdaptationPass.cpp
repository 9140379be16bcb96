/*
 * Each run makes two fullscreen draws: the first reduces the scene to a small two-channel float
 * image, the second combines that image with the previous exposure into a one-texel texture. Two
 * such textures take turns, so the earlier exposure can be read while the new one is written. The
 * result stays on the GPU for later passes unless it is read back explicitly.
 */
#include "Mirel/Engine/Passes/ExposureAdaptationPass.h"

#include <string>
#include <vector>

#include "Mirel/Engine/GL/FullscreenTriangle.h"
#include "Mirel/Engine/GL/ShaderProgram.h"
#include "Mirel/Engine/Passes/FrameScene.h"

namespace mirel::engine {

ExposureAdaptationPass::ExposureAdaptationPass() {
    measured_ = GLTexture::make2D(kMeasureSize, kMeasureSize, GL_RG32F);
    measured_.setFilter(GL_NEAREST, GL_NEAREST);
    measuredFramebuffer_ = GLFramebuffer::make({&measured_});
    for (int i = 0; i < 2; ++i) {
        exposures_[i] = GLTexture::make2D(1, 1, GL_R32F);
        exposures_[i].setFilter(GL_NEAREST, GL_NEAREST);
        exposureFramebuffers_[i] = GLFramebuffer::make({&exposures_[i]});
    }
}

ExposureAdaptationPass::~ExposureAdaptationPass() = default;

void ExposureAdaptationPass::run(const GLTexture& scene, const CameraEffects& effects,
                                 float elapsedSeconds, Start start,
                                 const FullscreenTriangle& triangle, int sceneSamples) {
    // With blending left on, the measured and adapted values would mix with what the targets
    // already held. Neither state is restored afterwards.
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    measuredFramebuffer_.bind();
    const bool multisampled = sceneSamples > 1;
    // Only the variant this frame needs is compiled; a later frame with the other kind of scene
    // builds the second one then.
    if (multisampled && !measureMultisampled_) {
        measureMultisampled_ =
            std::make_unique<ShaderProgram>("FullscreenVertex.glsl", "LogLuminance.glsl",
                                            std::vector<std::string>{"MULTISAMPLED 1"});
    }
    if (!multisampled && !measure_) {
        measure_ = std::make_unique<ShaderProgram>("FullscreenVertex.glsl", "LogLuminance.glsl");
    }
    if (!adapt_) {
        adapt_ =
            std::make_unique<ShaderProgram>("FullscreenVertex.glsl", "ExposureAdaptation.glsl");
    }
    ShaderProgram& measure = multisampled ? *measureMultisampled_ : *measure_;
    measure.use();
    measure.set(multisampled ? "sceneSamples" : "scene", 0);
    if (multisampled) {
        measure.set("sampleCount", sceneSamples);
    }
    measure.set("texel", 1.0f / kMeasureSize, 1.0f / kMeasureSize);
    scene.bind(0);
    // A sampler object left on the unit would override the texture's own filter settings.
    glBindSampler(0, 0);
    triangle.draw();

    // With `current_` 0 this draws into texture 1 and samples texture 0. Sampling the texture
    // being rendered to would be undefined.
    const int next = 1 - current_;
    exposureFramebuffers_[next].bind();
    adapt_->use();
    adapt_->set("measured", 0);
    adapt_->set("previousExposure", 1);
    adapt_->set("reset", start == Start::jumpToTarget ? 1 : 0);
    adapt_->set("elapsed", elapsedSeconds);
    adapt_->set("brighteningSpeed", effects.exposureAdaptationBrighteningSpeedFactor);
    adapt_->set("darkeningSpeed", effects.exposureAdaptationDarkeningSpeedFactor);
    adapt_->set("averageGrey", effects.averageGray);
    adapt_->set("minimumExposure", effects.minimumExposure);
    adapt_->set("maximumExposure", effects.maximumExposure);
    measured_.bind(0);
    exposures_[current_].bind(1);
    glBindSampler(1, 0);
    triangle.draw();
    // Flipped only after the draw, because the binding of the previous exposure above depends on
    // the old index.
    current_ = next;
}

float ExposureAdaptationPass::readExposure() const {
    float value = 0;
    // `current_` names the texture the last run wrote. The read binding ends at 0, not at whatever
    // was bound before.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, exposureFramebuffers_[current_].name());
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glReadPixels(0, 0, 1, 1, GL_RED, GL_FLOAT, &value);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return value;
}

}  // namespace mirel::engine
