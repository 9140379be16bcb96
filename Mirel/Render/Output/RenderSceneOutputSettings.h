#pragma once

#include <cstdint>
#include <optional>

#include "Mirel/Render/Output/RenderOutputFormats.h"
#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::render {

// The flat settings of one rendered output. Every field is carried whatever the kind; the kind
// decides which are used.
struct RenderSceneOutputSettings {
    static constexpr std::int64_t kMinimumSide = 16;
    static constexpr std::int64_t kMaximumSide = 7680;
    static constexpr std::int64_t kMaximumPixels = 7680LL * 4320LL;
    static constexpr std::int64_t kMaximumFrameCount = 36000;

    std::int64_t width = 1920;
    std::int64_t height = 1080;
    double frameRate = 30;
    double quality = 0.8;
    RenderMovieCodec movieCodec = RenderMovieCodec::h264;
    RenderMovieContainer movieContainer = RenderMovieContainer::mp4;
    RenderImageSequenceFormat imageSequenceFormat = RenderImageSequenceFormat::png;
    std::optional<RenderStillImageFormat> stillImageFormat;
    bool antialiasing = true;
    bool jittering = false;

    friend bool operator==(const RenderSceneOutputSettings&,
                           const RenderSceneOutputSettings&) = default;

    // Frames of an animated output of `duration` seconds; nothing when the timing is unusable
    // (rate outside 1...1000, non-positive duration, or more than 36,000 frames).
    std::optional<std::int64_t> frameCount(double duration) const;

    // Throws the invalid-settings failure (or the web payload failure) for the first refused
    // setting.
    void validate(RenderOutputKind kind, double duration, bool hasTransparentBackground) const;

    // Throws JSONDecodingFailure.
    static RenderSceneOutputSettings fromJSON(const scene::JSONValue& value,
                                              const scene::JSONCodingPath& path = {});
    scene::JSONValue toJSON() const;
};

}  // namespace mirel::render
