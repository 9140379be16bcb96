#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "Mirel/Engine/Passes/DepthMapping.h"
#include "Mirel/Engine/Passes/FrameTargets.h"

namespace mirel::engine {

class BackgroundPass;
class DepthOfFieldPass;
class EnvironmentPrefilter;
class ExposureAdaptationPass;
class FullscreenTriangle;
class MotionBlurPass;
class ShadowPass;
class SurfacePass;
class ToneMappingPass;
struct FrameScene;
struct ViewMatrices;

// A rectangle of window pixels, from the bottom-left corner.
struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// Where and how one frame is drawn.
struct FrameRequest {
    int width = 1;
    int height = 1;
    int samples = 4;  // 1, 2 or 4
    FrameTargets::OutputFormat format = FrameTargets::OutputFormat::srgb8;
    // Seconds since the previous frame, for exposure adaptation; a negative value (or the first
    // frame) starts adaptation afresh.
    float elapsed = -1;
    // When not 0, the finished image is also copied into this framebuffer (of the same size),
    // as a view drawing into its own framebuffer needs.
    unsigned targetFramebuffer = 0;
    // When not 0, the most memory in bytes the multisampled scene (colour and depth) may take:
    // a frame that needs more draws the scene band of rows after band into a smaller target,
    // each band tone-mapped as it is done, where no pass reads the whole HDR frame (no HDR
    // exposure, depth of field, motion blur or colour fringe); otherwise it draws whole. The
    // picture is the same either way.
    std::size_t multisampledSceneBudget = 0;
    // When set, the caller vouches that this frame differs from the one this pipeline drew last
    // only inside this rectangle (its scene equal but for texture contents sampled there alone).
    // Where the last frame had this request's size, samples and format and every pass works
    // pixel by pixel, only the rectangle is drawn again, over the last frame's images, which
    // gives the pixels a whole frame would; otherwise the whole frame is drawn.
    std::optional<PixelRect> changedPixels;
};

// The frame as a list of passes over the renderer's GL objects. Needs the context current.
// Draws with reversed depth where the context allows it, or with the mapping asked for.
class FramePipeline {
public:
    explicit FramePipeline(DepthMapping preferredDepthMapping = DepthMapping::reversed);
    ~FramePipeline();

    void draw(const FrameScene& scene, const FrameRequest& request);
    // Which passes a rehearsal draws: all of the frame's, or only the shadow, the surfaces and
    // the overlays (no background, exposure, lens effects or tone mapping).
    enum class RehearsedPasses { all, surfaces };
    // Draws `scene` with the request's samples and format into small images of its own, leaving
    // the frame's images (and what `readBack` returns) as they are: the driver builds the shader
    // code the frame's state needs while painting a few hundred pixels instead of a full frame.
    void rehearse(const FrameScene& scene, FrameRequest request,
                  RehearsedPasses passes = RehearsedPasses::all);

    // The finished image, rows from the top, premultiplied alpha: 4 bytes per pixel (sRGB) or
    // 4 half floats per pixel (linear), as the request's format said.
    std::vector<std::uint8_t> readBack() const;
    // Rows of the frame the last frame's multisampled scene held at once (all of them unless it
    // was drawn in bands).
    int sceneRows() const { return targets_.sceneRows(); }
    float adaptedExposure() const;
    // The rectangle the last frame drew again over the one before, or nothing when it drew all.
    const std::optional<PixelRect>& lastRedrawn() const { return lastRedrawn_; }
    EnvironmentPrefilter& environmentPrefilter() { return *prefilter_; }
    DepthMapping depthMapping() const { return depthMapping_; }

private:
    // `redrawn`: the only pixels drawn (with every other pass's inputs as the last frame's).
    void draw(FrameTargets& targets, const FrameScene& scene, const FrameRequest& request,
              RehearsedPasses passes = RehearsedPasses::all,
              const std::optional<PixelRect>& redrawn = std::nullopt);
    // Whether a frame of `scene` and `request` may draw only a part over the last frame's images.
    bool redrawsInPlace(const FrameScene& scene, const FrameRequest& request) const;
    // Overlays, the copy into the request's framebuffer and the failure check, once the output
    // image holds the tone-mapped frame.
    void finish(const FrameTargets& targets, const FrameScene& scene, const FrameRequest& request,
                const ViewMatrices& view);

    std::unique_ptr<FullscreenTriangle> triangle_;
    std::unique_ptr<EnvironmentPrefilter> prefilter_;
    std::unique_ptr<ShadowPass> shadowPass_;
    std::unique_ptr<BackgroundPass> backgroundPass_;
    std::unique_ptr<SurfacePass> surfacePass_;
    std::unique_ptr<ExposureAdaptationPass> exposurePass_;
    std::unique_ptr<DepthOfFieldPass> depthOfFieldPass_;  // built on first use
    std::unique_ptr<MotionBlurPass> motionBlurPass_;      // built on first use
    std::unique_ptr<ToneMappingPass> toneMappingPass_;
    std::unique_ptr<class CopyPass> copyPass_;  // built on first use
    FrameTargets targets_;
    FrameTargets rehearsalTargets_;
    DepthMapping depthMapping_;
    bool adaptationStarted_ = false;
    // The request of the last frame drawn whole or in part into `targets_`, while their images
    // hold it (cleared while a frame draws, so a frame that failed leaves none).
    std::optional<FrameRequest> lastDrawn_;
    std::optional<PixelRect> lastRedrawn_;
};

}  // namespace mirel::engine
