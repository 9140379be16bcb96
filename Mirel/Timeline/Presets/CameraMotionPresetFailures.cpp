/*
 * Builds the preset code's two shared failures, each on its first call, and hands them out by
 * const reference; a throw of that reference copies the object, so the shared one stays unchanged.
 */
#include "Mirel/Timeline/Presets/CameraMotionPresetFailures.h"

namespace mirel::timeline::CameraMotionPresetFailures {

using scene::ProjectOperationFailure;

const ProjectOperationFailure& integrity() {
    // The first flag is what differs between the two failures: false here for not retryable, true
    // in notInstalled().
    static const ProjectOperationFailure failure(
        ProjectOperationFailure::Code::resourceIntegrityFailed,
        "The bundled motion preset catalog could not be validated.", false, true, std::nullopt,
        "Reinstall Mirel or update to a valid application build.");
    return failure;
}

const ProjectOperationFailure& notInstalled() {
    static const ProjectOperationFailure failure(ProjectOperationFailure::Code::resourceUnavailable,
                                                 "The requested motion preset is not installed.",
                                                 true, true, std::nullopt,
                                                 "Choose an installed motion preset.");
    return failure;
}

}  // namespace mirel::timeline::CameraMotionPresetFailures
