#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>

#include "Mirel/Render/Raster/RasterFrameFormat.h"

namespace mirel::render {

struct RenderSceneOutputSettings;
struct AnimationFramePlan;

// A range of movie time in units of 1/60000 s.
struct MovieTimeRange {
    static constexpr std::int32_t kTimescale = 60000;
    std::int64_t start = 0;
    std::int64_t duration = 0;
    friend bool operator==(const MovieTimeRange&, const MovieTimeRange&) = default;
};

// The checks of a staged output before it is committed. Each throws ProjectOperationFailure
// ("resource_integrity_failed") for an output that does not match what was asked, or
// support::OperationCancelled.
class OutputValidating {
public:
    virtual ~OutputValidating() = default;
    virtual void validateStill(const std::filesystem::path& file, RasterFrameFormat format,
                               std::int64_t width, std::int64_t height, std::stop_token stop) = 0;
    virtual void validateImageSequence(const std::filesystem::path& folder,
                                       const AnimationFramePlan& plan, RasterFrameFormat format,
                                       int digits, const std::string& fileExtension,
                                       std::stop_token stop) = 0;
    virtual void validateMovie(const std::filesystem::path& file, const AnimationFramePlan& plan,
                               const RenderSceneOutputSettings& settings,
                               bool hasTransparentBackground,
                               std::optional<MovieTimeRange> expectedAudioTimeRange,
                               std::stop_token stop) = 0;
    virtual void validateWeb(const std::filesystem::path& file, std::int64_t expectedByteCount,
                             std::int64_t expectedFrameCount, std::stop_token stop) = 0;
};

}  // namespace mirel::render
