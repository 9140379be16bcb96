#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "Mirel/Scene/Clips/Camera/SceneCameraAnimationClip.h"
#include "Mirel/Scene/Operations/SceneOperationPayload.h"

namespace mirel::repository {

// The three-keyframe, 4.4-second seed camera animation that earlier releases gave the
// "iphone-12-pro" and "pixel-4a" resources. A document holding exactly that animation (and
// nothing ending after 3.4 seconds) gets the plain 2.8666666666666663-second clip and a
// 3.4-second timeline. Its payloads join the resource camera migration's.
namespace LegacyZeroDurationPhoneSeedMigration {

// [replace the clip, set the timeline duration to 3.4], or nothing.
std::vector<scene::SceneOperationPayload> payloads(const scene::SceneDocument& document);
std::optional<scene::SceneCameraAnimationClip> replacement(
    const scene::SceneCameraAnimationClip& clip);
bool matchesLegacyStartPose(const scene::SceneCameraSettings& settings, std::string_view deviceID);
bool matchesLegacyEndPose(const scene::SceneCameraSettings& settings, std::string_view deviceID);

}  // namespace LegacyZeroDurationPhoneSeedMigration

}  // namespace mirel::repository
