#pragma once

#include <QObject>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "Mirel/Render/Output/RenderOutputFormats.h"
#include "Mirel/Render/Output/RenderSceneOutputSettings.h"
#include "Mirel/Render/Output/WorkspaceRenderPreset.h"

namespace mirel::render {
struct ResolveRenderDeliveryPresetResult;
}

namespace mirel::workspace {

// The four things an export can make, in this order.
enum class WorkspaceRenderMode { image, movie, imageSequence, web };

std::string_view toString(WorkspaceRenderMode mode);
std::optional<WorkspaceRenderMode> workspaceRenderModeFromString(std::string_view text);
const std::vector<WorkspaceRenderMode>& allWorkspaceRenderModes();
// The output kind a mode exports as (never `png`).
render::RenderOutputKind outputKind(WorkspaceRenderMode mode);

// The export choices of one workspace window: what to make, its size, frame rate and quality,
// the movie codec and container, the image formats and the two anti-aliasing switches. Never
// saved: every window starts from the defaults. No field is limited when assigned; the output
// settings' validation refuses unusable values when they are used.
//
// Every setter changes the field and emits `changed` only when the value differs. Main thread.
class WorkspaceRenderConfiguration final : public QObject {
    Q_OBJECT
public:
    explicit WorkspaceRenderConfiguration(QObject* parent = nullptr);

    WorkspaceRenderMode mode() const { return mode_; }
    render::WorkspaceRenderPreset preset() const { return preset_; }
    render::WorkspaceRenderResolution resolution() const { return resolution_; }
    std::int64_t customWidth() const { return customWidth_; }
    std::int64_t customHeight() const { return customHeight_; }
    double frameRate() const { return frameRate_; }
    double quality() const { return quality_; }
    render::RenderMovieCodec movieCodec() const { return movieCodec_; }
    render::RenderMovieContainer movieContainer() const { return movieContainer_; }
    render::RenderStillImageFormat stillImageFormat() const { return stillImageFormat_; }
    render::RenderImageSequenceFormat imageSequenceFormat() const { return imageSequenceFormat_; }
    bool antialiasing() const { return antialiasing_; }
    bool jittering() const { return jittering_; }
    std::optional<WorkspaceRenderMode> synchronizedMode() const { return synchronizedMode_; }

    void setMode(WorkspaceRenderMode value);
    void setPreset(render::WorkspaceRenderPreset value);
    void setResolution(render::WorkspaceRenderResolution value);
    void setCustomWidth(std::int64_t value);
    void setCustomHeight(std::int64_t value);
    void setFrameRate(double value);
    void setQuality(double value);
    void setMovieCodec(render::RenderMovieCodec value);
    void setMovieContainer(render::RenderMovieContainer value);
    void setStillImageFormat(render::RenderStillImageFormat value);
    void setImageSequenceFormat(render::RenderImageSequenceFormat value);
    void setAntialiasing(bool value);
    void setJittering(bool value);

    // The codec a movie with a transparent background uses: H.264 keeps no alpha, so it becomes
    // HEVC where this machine's HEVC encoder keeps alpha and ProRes 4444 otherwise; an HEVC choice
    // that cannot keep alpha here becomes ProRes 4444 too, so the export stays possible.
    static render::RenderMovieCodec transparentMovieCodec(render::RenderMovieCodec codec);

    // The pixel size preset, resolution and custom size resolve to.
    render::WorkspaceRenderSize size() const;
    // The resolutions, in declaration order, whose size for `preset` (with the custom size) has
    // sides of 16...7680 and at most 33,177,600 pixels.
    std::vector<render::WorkspaceRenderResolution> availableResolutions(
        render::WorkspaceRenderPreset preset) const;
    // The settings an export with these choices uses; absent arguments mean the configured ones.
    // A transparent background turns H.264 into a codec that keeps alpha, containers into MOV and
    // JPEG/GIF into PNG in the result only; stills always run at 60 fps without jittering.
    render::RenderSceneOutputSettings settings(
        bool hasTransparentBackground, std::optional<WorkspaceRenderMode> mode = std::nullopt,
        std::optional<render::WorkspaceRenderSize> size = std::nullopt,
        std::optional<double> frameRate = std::nullopt) const;
    // Corrects the stored fields for the current mode and background: web defaults on entering
    // web mode, a reachable resolution, alpha-keeping formats for a transparent background, MOV
    // for ProRes 4444.
    void synchronize(bool hasTransparentBackground);
    // Picks the preset and resolution that give exactly `size`, else the custom preset with it.
    void applyPresetRepresenting(render::WorkspaceRenderSize size);
    // Copies a resolved delivery preset in: a movie of its size, frame rate, quality, codec,
    // container, sequence format and switches.
    void apply(const render::ResolveRenderDeliveryPresetResult& result);

Q_SIGNALS:
    void changed();

private:
    template <typename Value>
    void assign(Value& field, const Value& value);

    WorkspaceRenderMode mode_ = WorkspaceRenderMode::movie;
    render::WorkspaceRenderPreset preset_ = render::WorkspaceRenderPreset::screen169;
    render::WorkspaceRenderResolution resolution_ = render::WorkspaceRenderResolution::p1080;
    std::int64_t customWidth_ = 300;
    std::int64_t customHeight_ = 300;
    double frameRate_ = 60;
    double quality_ = 0.72;
    render::RenderMovieCodec movieCodec_ = render::RenderMovieCodec::h264;
    render::RenderMovieContainer movieContainer_ = render::RenderMovieContainer::mov;
    render::RenderStillImageFormat stillImageFormat_ = render::RenderStillImageFormat::png;
    render::RenderImageSequenceFormat imageSequenceFormat_ = render::RenderImageSequenceFormat::png;
    bool antialiasing_ = true;
    bool jittering_ = false;
    std::optional<WorkspaceRenderMode> synchronizedMode_;
};

// Whether a size has sides of 16...7680 and at most 33,177,600 pixels (without overflow).
bool isUsableRenderSize(render::WorkspaceRenderSize size);

}  // namespace mirel::workspace
