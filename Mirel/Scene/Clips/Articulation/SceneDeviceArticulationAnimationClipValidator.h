#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Mirel/Scene/Document/SceneDocument.h"

namespace mirel::scene {

struct SceneDeviceArticulationAnimationClip;
struct SceneDeviceArticulationKeyframe;

// Makes articulation clips canonical (snapped times, trimmed name) and refuses bad, overlapping
// or orphaned ones. Every failure is a SceneDomainFailure.
namespace SceneDeviceArticulationAnimationClipValidator {

inline constexpr std::size_t kMaximumKeyframeCount = 64;

SceneDeviceArticulationAnimationClip validatedForCreation(
    const SceneDeviceArticulationAnimationClip& clip, const SceneDocument& document);
// The stored clip with the identifier must exist on the same instance and articulation.
SceneDeviceArticulationAnimationClip validatedReplacement(
    const SceneDeviceArticulationAnimationClip& clip, const SceneDocument& document);
// A clip carried by a project creation seed, checked against the seed's canvas alone.
SceneDeviceArticulationAnimationClip validatedSeed(const SceneDeviceArticulationAnimationClip& clip,
                                                   const SceneDocument::Canvas& canvas);
// Every stored articulation clip must already be canonical.
void validateDocumentAnimations(const SceneDocument& document);
// The check above for a document whose clips and canvas already passed it, when since then only
// the device entries with the identifiers `targets` (before or after the change) changed.
void validateAnimationsTargeting(const SceneDocument& document,
                                 std::span<const std::string_view> targets);
// Whether every stored clip already passed its own checks, within the validation scope, on a
// canvas that reads it as this one does.
bool haveClipsPassedOnCanvas(const SceneDocument& document);

// One clip against the document, skipping the stored clip `excludingClipID` in the overlap test.
SceneDeviceArticulationAnimationClip validated(const SceneDeviceArticulationAnimationClip& clip,
                                               const SceneDocument& document,
                                               const std::optional<std::string>& excludingClipID);
// 1 to 64 keyframes strictly after each other within (0, 1], the last at 1 with the end value;
// values have no range, they only have to be finite in single precision.
void validateKeyframes(const std::optional<std::vector<SceneDeviceArticulationKeyframe>>& keyframes,
                       double endValue);
// Refuses legacy tracks and opaque records, then checks the whole document's animation.
void ensureEditableAnimationPath(const SceneDocument& document);

}  // namespace SceneDeviceArticulationAnimationClipValidator

}  // namespace mirel::scene
