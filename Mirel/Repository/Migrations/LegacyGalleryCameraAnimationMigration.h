#pragma once

#include <chrono>
#include <optional>
#include <string_view>

#include "Mirel/Scene/Clips/Camera/SceneCameraAnimationClip.h"
#include "Mirel/Scene/Project/SceneOperationResult.h"

namespace mirel::repository {

class LegacyGalleryCameraReferenceLoader;

// Projects made from a gallery template by earlier releases hold camera content that differs
// from the template now shipped: a base camera at the old distance and a shortest-arc template
// clip. Matching content is replaced by the shipped template's, as operations
// "migration_gallery_camera_evidence_v1.<index>".
namespace LegacyGalleryCameraAnimationMigration {

inline constexpr std::string_view kOperationIdentifier = "migration_gallery_camera_evidence_v1";

scene::SceneOperationResult applyingIfNeeded(const scene::SceneDocument& document,
                                             std::chrono::system_clock::time_point timestamp,
                                             const LegacyGalleryCameraReferenceLoader& loader);
// The one legacy template clip of the document, or nothing.
std::optional<scene::SceneCameraAnimationClip> exactLegacyClip(
    const scene::SceneDocument& document);
bool matchesLegacyBase(const scene::SceneCameraSettings& camera,
                       const scene::SceneCameraSettings& reference);
bool matchesLegacyClip(const scene::SceneCameraAnimationClip& legacy,
                       const scene::SceneCameraAnimationClip& reference);
std::optional<scene::SceneCameraAnimationClip> replacement(
    const scene::SceneCameraAnimationClip& legacy,
    const scene::SceneCameraAnimationClip& reference);
// Some start or end orbit angle of at least 359 degrees in magnitude.
bool hasExplicitAuthoredTurn(const scene::SceneCameraAnimationClip& clip);

}  // namespace LegacyGalleryCameraAnimationMigration

}  // namespace mirel::repository
