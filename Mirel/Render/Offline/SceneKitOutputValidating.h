#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>

#include "Mirel/Render/Raster/SceneKitRasterFrameFormat.h"

namespace mirel::render {

struct RenderSceneOutputSettings;
struct SceneKitAnimationFramePlan;

// A range of movie time in units of 1/60000 s.
struct SceneKitMediaTimeRange {
    static constexpr std::int32_t kTimescale = 60000;
    std::int64_t start = 0;
    std::int64_t duration = 0;
    friend bool operator==(const SceneKitMediaTimeRange&, const SceneKitMediaTimeRange&) = default;
};

// The checks of a staged output before it is committed. Each throws ProjectOperationFailure
// ("resource_integrity_failed") for an output that does not match what was asked, or
// support::OperationCancelled.
class SceneKitOutputValidating {
public:
    virtual ~SceneKitOutputValidating() = default;
    virtual void validateStill(const std::filesystem::path& file, SceneKitRasterFrameFormat format,
                               std::int64_t width, std::int64_t height, std::stop_token stop) = 0;
    virtual void validateImageSequence(const std::filesystem::path& folder,
                                       const SceneKitAnimationFramePlan& plan,
                                       SceneKitRasterFrameFormat format, int digits,
                                       const std::string& fileExtension, std::stop_token stop) = 0;
    virtual void validateMovie(const std::filesystem::path& file,
                               const SceneKitAnimationFramePlan& plan,
                               const RenderSceneOutputSettings& settings,
                               bool hasTransparentBackground,
                               std::optional<SceneKitMediaTimeRange> expectedAudioTimeRange,
                               std::stop_token stop) = 0;
    virtual void validateWeb(const std::filesystem::path& file, std::int64_t expectedByteCount,
                             std::int64_t expectedFrameCount, std::stop_token stop) = 0;
};

}  // namespace mirel::render
