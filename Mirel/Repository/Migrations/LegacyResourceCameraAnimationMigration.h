#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>

#include "Mirel/Scene/Clips/Camera/SceneCameraAnimationClip.h"
#include "Mirel/Scene/Project/SceneOperationResult.h"

namespace mirel::repository {

// Resource camera animations of earlier releases ended with a terminal hold keyframe. The clip
// is cut at the hold's start, its keyframes rescaled to end there, together with the phone seed
// animations of LegacyZeroDurationPhoneSeedMigration, as operations
// "migration_resource_camera_timing_v2.<index>".
namespace LegacyResourceCameraAnimationMigration {

inline constexpr std::string_view kOperationIdentifier = "migration_resource_camera_timing_v2";

// Device identifier to the relative time at which the legacy hold of its animation begins.
const std::map<std::string, double, std::less<>>& affectedMotionEndRelativeTimes();

scene::SceneOperationResult applyingIfNeeded(const scene::SceneDocument& document,
                                             std::chrono::system_clock::time_point timestamp);
std::optional<scene::SceneCameraAnimationClip> genericTerminalHoldReplacement(
    const scene::SceneCameraAnimationClip& clip);

}  // namespace LegacyResourceCameraAnimationMigration

}  // namespace mirel::repository
