#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace mirel::scene {

struct SceneDocument;
struct SceneDeviceTransformAnimationClip;

// Makes device transform clips canonical (snapped times, trimmed name, validated transforms) and
// refuses bad or overlapping ones. Every failure is a SceneDomainFailure.
namespace SceneDeviceTransformAnimationClipValidator {

SceneDeviceTransformAnimationClip validatedForCreation(
    const SceneDeviceTransformAnimationClip& clip, const SceneDocument& document);
SceneDeviceTransformAnimationClip validatedReplacement(
    const SceneDeviceTransformAnimationClip& clip, const SceneDocument& document);
// The stored clip with the identifier, which must move the instance.
SceneDeviceTransformAnimationClip requireClip(const std::string& clipID,
                                              const std::string& targetInstanceID,
                                              const SceneDocument& document);
// Every stored device transform clip must already be canonical.
void validateDocumentAnimations(const SceneDocument& document);
// The check above for a document whose clips and canvas already passed it, when since then only
// the device entries with the identifiers `targets` (before or after the change) changed: only the
// clips targeting them are checked again, in the same order. The device list must have been read
// (SceneDeviceProjection::sharedDevices) without a failure first.
void validateAnimationsTargeting(const SceneDocument& document,
                                 std::span<const std::string_view> targets);
// Whether every stored clip already passed its own checks, within the validation scope, on a
// canvas that reads it as this one does and against its target as stored now.
bool haveClipsPassedOnCanvas(const SceneDocument& document);

// One clip against the document, skipping the stored clip `excludingClipID` in the overlap test.
SceneDeviceTransformAnimationClip validated(const SceneDeviceTransformAnimationClip& clip,
                                            const SceneDocument& document,
                                            const std::optional<std::string>& excludingClipID);
// Refuses legacy tracks and opaque records, then checks the whole document's animation.
void ensureEditableAnimationPath(const SceneDocument& document);

}  // namespace SceneDeviceTransformAnimationClipValidator

}  // namespace mirel::scene
