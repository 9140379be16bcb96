#pragma once

#include <memory>

#include "Mirel/Engine/GL/GLFramebuffer.h"
#include "Mirel/Engine/GL/GLTexture.h"

namespace mirel::engine {

class FullscreenTriangle;
class ShaderProgram;
struct CameraEffects;

// Measures the scene's mean luminance on the GPU and moves the adapted exposure (in stops, one
// texel) towards the exposure that brings it to the average grey, at the brightening or
// darkening speed over the time since the previous frame. Nothing is read back to the CPU.
class ExposureAdaptationPass {
public:
    ExposureAdaptationPass();
    ~ExposureAdaptationPass();
    // `jumpToTarget` skips the approach (the first frame, after a jump in time, or an exposure
    // that does not adapt over time).
    enum class Start { continueFromPrevious, jumpToTarget };
    // `sceneSamples` above 1: `scene` is the multisampled scene colour, resolved as it is read.
    void run(const GLTexture& scene, const CameraEffects& effects, float elapsedSeconds,
             Start start, const FullscreenTriangle& triangle, int sceneSamples = 1);
    const GLTexture& exposure() const { return exposures_[current_]; }
    float readExposure() const;  // for tests and diagnostics; stalls the pipeline

private:
    static constexpr int kMeasureSize = 64;
    // Each built on first use.
    std::unique_ptr<ShaderProgram> measure_;
    std::unique_ptr<ShaderProgram> measureMultisampled_;
    std::unique_ptr<ShaderProgram> adapt_;
    GLTexture measured_;
    GLFramebuffer measuredFramebuffer_;
    GLTexture exposures_[2];
    GLFramebuffer exposureFramebuffers_[2];
    int current_ = 0;
};

}  // namespace mirel::engine
