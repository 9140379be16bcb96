/*
 * Declares the class that gathers four separate validators behind the OutputValidating interface.
 * It has no data members, so the checks are independent of one another and need no order of calls.
 * Each one takes a stop token from its caller.
 */
#pragma once

#include "Mirel/Render/Offline/OutputValidating.h"

namespace mirel::render {

// The pipeline's output checks: the still, image-sequence, movie (read back with FFmpeg) and
// web validators.
class OutputValidators final : public OutputValidating {
public:
    // Width comes before height; both are plain 64-bit integers, so a swap compiles silently.
    void validateStill(const std::filesystem::path& file, RasterFrameFormat format,
                       std::int64_t width, std::int64_t height, std::stop_token stop) override;
    void validateImageSequence(const std::filesystem::path& folder, const AnimationFramePlan& plan,
                               RasterFrameFormat format, int digits,
                               const std::string& fileExtension, std::stop_token stop) override;
    // Pass std::nullopt when there is no audio range to expect.
    void validateMovie(const std::filesystem::path& file, const AnimationFramePlan& plan,
                       const RenderSceneOutputSettings& settings, bool hasTransparentBackground,
                       std::optional<MovieTimeRange> expectedAudioTimeRange,
                       std::stop_token stop) override;
    void validateWeb(const std::filesystem::path& file, std::int64_t expectedByteCount,
                     std::int64_t expectedFrameCount, std::stop_token stop) override;
};

}  // namespace mirel::render
