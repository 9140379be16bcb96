/*
 * Derives the frames of an animated export from the canvas duration and the output settings, and
 * maps a frame index to its timeline time.
 */
#include "Mirel/Render/Offline/AnimationFramePlan.h"

#include <algorithm>

#include "Mirel/Render/Output/RenderSceneOutputSettings.h"
#include "Mirel/Render/Transactions/RenderExportFailure.h"
#include "Mirel/Scene/Document/SceneDocument.h"

namespace mirel::render {

AnimationFramePlan AnimationFramePlan::make(const scene::SceneDocument& document,
                                            const RenderSceneOutputSettings& settings) {
    const double duration = document.canvas.duration;
    const auto frameCount = settings.frameCount(duration);
    // No plan exists without a frame count, so callers can dereference nothing invalid and need no
    // check of their own.
    if (!frameCount) {
        throw invalidMovieFailure();
    }
    return {{static_cast<double>(settings.width), static_cast<double>(settings.height)},
            settings.frameRate,
            *frameCount,
            duration};
}

double AnimationFramePlan::frameTime(std::int64_t index) const {
    // At 30 frames per second and a duration of 1.99, frame 59 falls at 1.967 and frame 60 would
    // fall at 2.0, so it is held at 1.99.
    return std::min(duration, static_cast<double>(index) / frameRate);
}

scene::ProjectOperationFailure AnimationFramePlan::invalidMovieFailure() {
    return RenderExportFailure::make(scene::ProjectOperationFailure::Code::unsupportedFormat,
                                     "workspace.export.invalidMovie",
                                     "workspace.export.invalidRequestAction", false);
}

}  // namespace mirel::render
