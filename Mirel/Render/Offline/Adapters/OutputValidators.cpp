/*
 * Forwards each kind of finished output to the validator written for it, so the pipeline depends
 * on a single interface. No state is kept between calls. The methods return nothing and catch
 * nothing, so whatever a validator throws reaches the caller unchanged.
 */
#include "Mirel/Render/Offline/Adapters/OutputValidators.h"

#include "Mirel/Render/Validation/ImageSequenceOutputValidator.h"
#include "Mirel/Render/Validation/MovieOutputValidator.h"
#include "Mirel/Render/Validation/StillImageOutputValidator.h"
#include "Mirel/Render/Validation/WebOutputValidator.h"

namespace mirel::render {

// Takes the expected width and height directly, unlike the sequence and movie checks, which
// receive a frame plan.
void OutputValidators::validateStill(const std::filesystem::path& file, RasterFrameFormat format,
                                     std::int64_t width, std::int64_t height,
                                     std::stop_token stop) {
    StillImageOutputValidator::validate(file, format, width, height, stop);
}

// Works on a folder rather than one file. The digits and extension are passed on as given; nothing
// here compares fileExtension with format.
void OutputValidators::validateImageSequence(const std::filesystem::path& folder,
                                             const AnimationFramePlan& plan,
                                             RasterFrameFormat format, int digits,
                                             const std::string& fileExtension,
                                             std::stop_token stop) {
    ImageSequenceOutputValidator::validateArtifact(folder, plan, format, digits, fileExtension,
                                                   stop);
}

// An empty expectedAudioTimeRange is handed on as it is, so the decision about what a movie
// without an expected range must look like belongs to the movie validator.
void OutputValidators::validateMovie(const std::filesystem::path& file,
                                     const AnimationFramePlan& plan,
                                     const RenderSceneOutputSettings& settings,
                                     bool hasTransparentBackground,
                                     std::optional<MovieTimeRange> expectedAudioTimeRange,
                                     std::stop_token stop) {
    MovieOutputValidator::validateArtifact(file, plan, settings, hasTransparentBackground,
                                           expectedAudioTimeRange, stop);
}

// Both counts have the same type, so the compiler would not notice a swap: bytes come first,
// frames second.
void OutputValidators::validateWeb(const std::filesystem::path& file,
                                   std::int64_t expectedByteCount, std::int64_t expectedFrameCount,
                                   std::stop_token stop) {
    WebOutputValidator::validateArtifact(file, expectedByteCount, expectedFrameCount, stop);
}

}  // namespace mirel::render
