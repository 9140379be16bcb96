#pragma once

#include <optional>

#include "Mirel/Scene/Camera/SceneCameraAnimationEasingPreset.h"

namespace mirel::scene {

// The rule for a request to change a camera clip's timing.
namespace CameraAnimationTimingContract {

inline constexpr double kShortestSeconds = 0.1;
inline constexpr double kLongestSeconds = 10;

// At least one setting present, and a duration, when given, finite within 0.1...10 s. Throws
// ProjectOperationFailure "invalid_animation_clip".
void validate(const std::optional<SceneCameraAnimationEasingPreset>& easing,
              const std::optional<double>& durationSeconds, const std::optional<bool>& jumpCut);

}  // namespace CameraAnimationTimingContract

}  // namespace mirel::scene
