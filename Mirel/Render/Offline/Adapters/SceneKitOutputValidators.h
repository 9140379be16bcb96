/*
 * Declares the SceneKit counterpart of the validator set, overriding the four checks of
 * SceneKitOutputValidating. The object carries no data, so a single instance can serve many
 * outputs and the checks can run in whatever order suits the caller. Cancellation is passed in
 * with each call.
 */
#pragma once

#include "Mirel/Render/Offline/SceneKitOutputValidating.h"

namespace mirel::render {

// The pipeline's output checks: the still, image-sequence, movie (read back with FFmpeg) and
// web validators.
class SceneKitOutputValidators final : public SceneKitOutputValidating {
public:
    void validateStill(const std::filesystem::path& file, SceneKitRasterFrameFormat format,
                       std::int64_t width, std::int64_t height, std::stop_token stop) override;
    // Takes the folder that holds the frames, where the other checks take a file.
    void validateImageSequence(const std::filesystem::path& folder,
                               const SceneKitAnimationFramePlan& plan,
                               SceneKitRasterFrameFormat format, int digits,
                               const std::string& fileExtension, std::stop_token stop) override;
    // The audio range is optional; std::nullopt means that none is given.
    void validateMovie(const std::filesystem::path& file, const SceneKitAnimationFramePlan& plan,
                       const RenderSceneOutputSettings& settings, bool hasTransparentBackground,
                       std::optional<SceneKitMediaTimeRange> expectedAudioTimeRange,
                       std::stop_token stop) override;
    void validateWeb(const std::filesystem::path& file, std::int64_t expectedByteCount,
                     std::int64_t expectedFrameCount, std::stop_token stop) override;
};

}  // namespace mirel::render
