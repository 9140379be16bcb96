/*
 * Routes the pipeline's four output checks to the SceneKit validators, one call each. The class
 * adds no checks, state or error handling of its own, so arguments go through unchanged and an
 * exception from a validator ends up with the caller. A change to what counts as a valid output
 * therefore belongs in the validator, not here.
 */
#include "Mirel/Render/Offline/Adapters/SceneKitOutputValidators.h"

#include "Mirel/Render/Validation/SceneKitImageSequenceOutputValidator.h"
#include "Mirel/Render/Validation/SceneKitMovieOutputValidator.h"
#include "Mirel/Render/Validation/SceneKitStillImageOutputValidator.h"
#include "Mirel/Render/Validation/SceneKitWebOutputValidator.h"

namespace mirel::render {

// Calls validate, while the other three methods call validateArtifact.
void SceneKitOutputValidators::validateStill(const std::filesystem::path& file,
                                             SceneKitRasterFrameFormat format, std::int64_t width,
                                             std::int64_t height, std::stop_token stop) {
    SceneKitStillImageOutputValidator::validate(file, format, width, height, stop);
}

// The plan, digits and extension should be those the sequence was written with, because they are
// the only description of the expected files passed along.
void SceneKitOutputValidators::validateImageSequence(const std::filesystem::path& folder,
                                                     const SceneKitAnimationFramePlan& plan,
                                                     SceneKitRasterFrameFormat format, int digits,
                                                     const std::string& fileExtension,
                                                     std::stop_token stop) {
    SceneKitImageSequenceOutputValidator::validateArtifact(folder, plan, format, digits,
                                                           fileExtension, stop);
}

// The optional audio range is forwarded without being looked at, so empty and filled values take
// the same path through this method.
void SceneKitOutputValidators::validateMovie(
    const std::filesystem::path& file, const SceneKitAnimationFramePlan& plan,
    const RenderSceneOutputSettings& settings, bool hasTransparentBackground,
    std::optional<SceneKitMediaTimeRange> expectedAudioTimeRange, std::stop_token stop) {
    SceneKitMovieOutputValidator::validateArtifact(file, plan, settings, hasTransparentBackground,
                                                   expectedAudioTimeRange, stop);
}

// Needs no plan or settings: the expected byte count and then the frame count are all it passes
// besides the file and the token.
void SceneKitOutputValidators::validateWeb(const std::filesystem::path& file,
                                           std::int64_t expectedByteCount,
                                           std::int64_t expectedFrameCount, std::stop_token stop) {
    SceneKitWebOutputValidator::validateArtifact(file, expectedByteCount, expectedFrameCount, stop);
}

}  // namespace mirel::render
