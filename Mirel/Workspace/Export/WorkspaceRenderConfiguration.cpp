#include "Mirel/Workspace/Export/WorkspaceRenderConfiguration.h"

#include <algorithm>
#include <array>

#include "Mirel/Render/Movie/MovieFrameEncoder.h"
#include "Mirel/Render/Output/RenderDeliveryPresets.h"

namespace mirel::workspace {

using render::RenderImageSequenceFormat;
using render::RenderMovieCodec;
using render::RenderMovieContainer;
using render::RenderSceneOutputSettings;
using render::RenderStillImageFormat;
using render::WorkspaceRenderPreset;
using render::WorkspaceRenderResolution;
using render::WorkspaceRenderSize;

namespace {

constexpr std::array kResolutions{WorkspaceRenderResolution::thumb, WorkspaceRenderResolution::p720,
                                  WorkspaceRenderResolution::p1080, WorkspaceRenderResolution::p2K,
                                  WorkspaceRenderResolution::p4K,   WorkspaceRenderResolution::p8K};

}  // namespace

std::string_view toString(WorkspaceRenderMode mode) {
    switch (mode) {
        case WorkspaceRenderMode::image:
            return "image";
        case WorkspaceRenderMode::movie:
            return "movie";
        case WorkspaceRenderMode::imageSequence:
            return "imageSequence";
        case WorkspaceRenderMode::web:
            return "web";
    }
    return "movie";
}

std::optional<WorkspaceRenderMode> workspaceRenderModeFromString(std::string_view text) {
    for (WorkspaceRenderMode mode : allWorkspaceRenderModes()) {
        if (toString(mode) == text) {
            return mode;
        }
    }
    return std::nullopt;
}

const std::vector<WorkspaceRenderMode>& allWorkspaceRenderModes() {
    static const std::vector<WorkspaceRenderMode> modes{
        WorkspaceRenderMode::image, WorkspaceRenderMode::movie, WorkspaceRenderMode::imageSequence,
        WorkspaceRenderMode::web};
    return modes;
}

render::RenderOutputKind outputKind(WorkspaceRenderMode mode) {
    switch (mode) {
        case WorkspaceRenderMode::image:
            return render::RenderOutputKind::image;
        case WorkspaceRenderMode::movie:
            return render::RenderOutputKind::movie;
        case WorkspaceRenderMode::imageSequence:
            return render::RenderOutputKind::imageSequence;
        case WorkspaceRenderMode::web:
            return render::RenderOutputKind::web;
    }
    return render::RenderOutputKind::movie;
}

bool isUsableRenderSize(WorkspaceRenderSize size) {
    const auto inRange = [](std::int64_t side) {
        return side >= RenderSceneOutputSettings::kMinimumSide &&
               side <= RenderSceneOutputSettings::kMaximumSide;
    };
    if (!inRange(size.width) || !inRange(size.height)) {
        return false;
    }
    std::int64_t pixels = 0;
    if (__builtin_mul_overflow(size.width, size.height, &pixels)) {
        return false;
    }
    return pixels <= RenderSceneOutputSettings::kMaximumPixels;
}

WorkspaceRenderConfiguration::WorkspaceRenderConfiguration(QObject* parent) : QObject(parent) {}

template <typename Value>
void WorkspaceRenderConfiguration::assign(Value& field, const Value& value) {
    if (field == value) {
        return;
    }
    field = value;
    Q_EMIT changed();
}

void WorkspaceRenderConfiguration::setMode(WorkspaceRenderMode value) {
    assign(mode_, value);
}
void WorkspaceRenderConfiguration::setPreset(WorkspaceRenderPreset value) {
    assign(preset_, value);
}
void WorkspaceRenderConfiguration::setResolution(WorkspaceRenderResolution value) {
    assign(resolution_, value);
}
void WorkspaceRenderConfiguration::setCustomWidth(std::int64_t value) {
    assign(customWidth_, value);
}
void WorkspaceRenderConfiguration::setCustomHeight(std::int64_t value) {
    assign(customHeight_, value);
}
void WorkspaceRenderConfiguration::setFrameRate(double value) {
    assign(frameRate_, value);
}
void WorkspaceRenderConfiguration::setQuality(double value) {
    assign(quality_, value);
}
void WorkspaceRenderConfiguration::setMovieCodec(RenderMovieCodec value) {
    assign(movieCodec_, value);
}
void WorkspaceRenderConfiguration::setMovieContainer(RenderMovieContainer value) {
    assign(movieContainer_, value);
}
void WorkspaceRenderConfiguration::setStillImageFormat(RenderStillImageFormat value) {
    assign(stillImageFormat_, value);
}
void WorkspaceRenderConfiguration::setImageSequenceFormat(RenderImageSequenceFormat value) {
    assign(imageSequenceFormat_, value);
}
void WorkspaceRenderConfiguration::setAntialiasing(bool value) {
    assign(antialiasing_, value);
}
void WorkspaceRenderConfiguration::setJittering(bool value) {
    assign(jittering_, value);
}

WorkspaceRenderSize WorkspaceRenderConfiguration::size() const {
    return render::WorkspaceRenderPresetSemantics::resolvedSize(preset_, resolution_,
                                                                {customWidth_, customHeight_});
}

std::vector<WorkspaceRenderResolution> WorkspaceRenderConfiguration::availableResolutions(
    WorkspaceRenderPreset preset) const {
    std::vector<WorkspaceRenderResolution> result;
    for (WorkspaceRenderResolution resolution : kResolutions) {
        const WorkspaceRenderSize resolved = render::WorkspaceRenderPresetSemantics::resolvedSize(
            preset, resolution, {customWidth_, customHeight_});
        if (isUsableRenderSize(resolved)) {
            result.push_back(resolution);
        }
    }
    return result;
}

RenderMovieCodec WorkspaceRenderConfiguration::transparentMovieCodec(RenderMovieCodec codec) {
    if (codec == RenderMovieCodec::proRes4444) {
        return codec;
    }
    return render::MovieFrameEncoder::keepsAlpha(RenderMovieCodec::hevc)
               ? RenderMovieCodec::hevc
               : RenderMovieCodec::proRes4444;
}

RenderSceneOutputSettings WorkspaceRenderConfiguration::settings(
    bool hasTransparentBackground, std::optional<WorkspaceRenderMode> mode,
    std::optional<WorkspaceRenderSize> size, std::optional<double> frameRate) const {
    const WorkspaceRenderMode m = mode.value_or(mode_);
    const WorkspaceRenderSize s = size.value_or(this->size());
    const bool t = hasTransparentBackground;
    RenderSceneOutputSettings result;
    result.width = s.width;
    result.height = s.height;
    result.frameRate = m == WorkspaceRenderMode::image ? 60 : frameRate.value_or(frameRate_);
    result.quality = quality_;
    result.movieCodec = t ? transparentMovieCodec(movieCodec_) : movieCodec_;
    result.movieContainer = t || movieCodec_ == RenderMovieCodec::proRes4444
                                ? RenderMovieContainer::mov
                                : movieContainer_;
    result.imageSequenceFormat = t && imageSequenceFormat_ == RenderImageSequenceFormat::jpg
                                     ? RenderImageSequenceFormat::png
                                     : imageSequenceFormat_;
    if (m == WorkspaceRenderMode::image) {
        const bool dropsAlpha = stillImageFormat_ == RenderStillImageFormat::jpg ||
                                stillImageFormat_ == RenderStillImageFormat::gif;
        result.stillImageFormat = t && dropsAlpha ? RenderStillImageFormat::png : stillImageFormat_;
    } else {
        result.stillImageFormat = std::nullopt;
    }
    result.antialiasing = antialiasing_;
    result.jittering = m == WorkspaceRenderMode::image ? false : jittering_;
    return result;
}

void WorkspaceRenderConfiguration::synchronize(bool hasTransparentBackground) {
    if (mode_ == WorkspaceRenderMode::web) {
        const std::optional<WorkspaceRenderMode> previous = synchronizedMode_;
        synchronizedMode_ = WorkspaceRenderMode::web;
        if (previous != WorkspaceRenderMode::web) {
            setPreset(WorkspaceRenderPreset::screen169);
            setResolution(WorkspaceRenderResolution::thumb);
            setFrameRate(30);
            setQuality(std::min(quality_, 0.55));
        }
    } else {
        synchronizedMode_ = mode_;
    }
    const auto reachable = availableResolutions(preset_);
    if (std::find(reachable.begin(), reachable.end(), resolution_) == reachable.end()) {
        setResolution(WorkspaceRenderResolution::p4K);
    }
    if (hasTransparentBackground) {
        setMovieCodec(transparentMovieCodec(movieCodec_));
        setMovieContainer(RenderMovieContainer::mov);
        if (stillImageFormat_ == RenderStillImageFormat::jpg ||
            stillImageFormat_ == RenderStillImageFormat::gif) {
            setStillImageFormat(RenderStillImageFormat::png);
        }
        if (imageSequenceFormat_ == RenderImageSequenceFormat::jpg) {
            setImageSequenceFormat(RenderImageSequenceFormat::png);
        }
    }
    if (movieCodec_ == RenderMovieCodec::proRes4444) {
        setMovieContainer(RenderMovieContainer::mov);
    }
}

void WorkspaceRenderConfiguration::applyPresetRepresenting(WorkspaceRenderSize size) {
    if (size.width == 1080 && size.height == 1920) {
        setPreset(WorkspaceRenderPreset::tikTok);
        return;
    }
    for (WorkspaceRenderPreset preset :
         {WorkspaceRenderPreset::screen169, WorkspaceRenderPreset::screen43,
          WorkspaceRenderPreset::square}) {
        for (WorkspaceRenderResolution resolution : kResolutions) {
            if (render::WorkspaceRenderPresetSemantics::resolvedSize(
                    preset, resolution, {customWidth_, customHeight_}) == size) {
                setPreset(preset);
                setResolution(resolution);
                return;
            }
        }
    }
    setPreset(WorkspaceRenderPreset::custom);
    setCustomWidth(size.width);
    setCustomHeight(size.height);
}

void WorkspaceRenderConfiguration::apply(const render::ResolveRenderDeliveryPresetResult& result) {
    setMode(WorkspaceRenderMode::movie);
    applyPresetRepresenting(result.targetSize);
    setFrameRate(result.settings.frameRate);
    setQuality(result.settings.quality);
    setMovieCodec(result.settings.movieCodec);
    setMovieContainer(result.settings.movieContainer);
    setImageSequenceFormat(result.settings.imageSequenceFormat);
    setAntialiasing(result.settings.antialiasing);
    setJittering(result.settings.jittering);
}

}  // namespace mirel::workspace
