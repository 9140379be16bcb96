#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Mirel/Scene/Document/SceneDocument.h"

namespace mirel::scene {

struct SceneDeviceScreenScrollAnimationClip;
struct SceneDeviceScreenScrollKeyframe;

// Makes screen-scroll clips canonical (snapped times, trimmed name) and refuses bad, overlapping
// or orphaned ones. Every failure is a SceneDomainFailure.
namespace SceneDeviceScreenScrollAnimationClipValidator {

inline constexpr std::size_t kMaximumKeyframeCount = 64;

SceneDeviceScreenScrollAnimationClip validatedForCreation(
    const SceneDeviceScreenScrollAnimationClip& clip, const SceneDocument& document);
// The stored clip with the identifier must exist on the same instance and screen slot.
SceneDeviceScreenScrollAnimationClip validatedReplacement(
    const SceneDeviceScreenScrollAnimationClip& clip, const SceneDocument& document);
// A clip carried by a project creation seed, checked against the seed's canvas alone.
SceneDeviceScreenScrollAnimationClip validatedSeed(const SceneDeviceScreenScrollAnimationClip& clip,
                                                   const SceneDocument::Canvas& canvas);
// Every stored screen-scroll clip must already be canonical.
void validateDocumentAnimations(const SceneDocument& document);
// The check above for a document whose clips and canvas already passed it, when since then only
// the device entries with the identifiers `targets` (before or after the change) changed.
void validateAnimationsTargeting(const SceneDocument& document,
                                 std::span<const std::string_view> targets);
// Whether every stored clip already passed its own checks, within the validation scope, on a
// canvas that reads it as this one does.
bool haveClipsPassedOnCanvas(const SceneDocument& document);

// One clip against the document, skipping the stored clip `excludingClipID` in the overlap test.
SceneDeviceScreenScrollAnimationClip validated(const SceneDeviceScreenScrollAnimationClip& clip,
                                               const SceneDocument& document,
                                               const std::optional<std::string>& excludingClipID);
// 1 to 64 keyframes strictly after each other within (0, 1], the last at 1 with the end progress.
void validateKeyframes(const std::optional<std::vector<SceneDeviceScreenScrollKeyframe>>& keyframes,
                       double endVerticalProgress);
// Refuses legacy tracks and opaque records, then checks the whole document's animation.
void ensureEditableAnimationPath(const SceneDocument& document);

}  // namespace SceneDeviceScreenScrollAnimationClipValidator

}  // namespace mirel::scene
