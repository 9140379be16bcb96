/*
 * Refuses a timing request that sets nothing or asks for a duration outside the limits; one that
 * passes returns silently, with its easing and jump cut judged only by presence.
 */
#include "Mirel/Scene/Camera/ClipEditing/CameraAnimationTimingContract.h"

#include <cmath>

#include "Mirel/Scene/Project/ProjectOperationFailure.h"

namespace mirel::scene::CameraAnimationTimingContract {

namespace {
ProjectOperationFailure timingFailure(const char* message) {
    return ProjectOperationFailure(ProjectOperationFailure::Code::invalidAnimationClip, message,
                                   true, true, std::nullopt,
                                   "Choose supported animation timing values.");
}
}  // namespace

void validate(const std::optional<SceneCameraAnimationEasingPreset>& easing,
              const std::optional<double>& durationSeconds, const std::optional<bool>& jumpCut) {
    // Presence counts, not value: a jump cut of false on its own is a setting and passes.
    if (!easing && !durationSeconds && !jumpCut) {
        throw timingFailure("Choose at least one camera-animation timing setting.");
    }
    // The negated condition refuses NaN and infinities along with out-of-range numbers. Both
    // limits are allowed, so 0.1 and 10 pass while 0.05 throws.
    if (durationSeconds &&
        !(std::isfinite(*durationSeconds) && *durationSeconds >= kShortestSeconds &&
          *durationSeconds <= kLongestSeconds)) {
        throw timingFailure("Camera-animation duration must be between 0.1 and 10 seconds.");
    }
}

}  // namespace mirel::scene::CameraAnimationTimingContract
