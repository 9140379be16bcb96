#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mirel::scene {

struct SceneDocument;
struct SceneCameraAnimationClip;

// The gatekeeper of camera clips and of a document's animation as a whole. Every operation either
// returns a value or throws SceneDomainFailure; none changes the document.
namespace SceneAnimationClipValidator {

inline constexpr double kLongestTimeline = 86400;

// Non-empty, at most 180 characters, no "..", only letters, marks and digits of any script,
// "-", "_" and ".". Shared by every clip kind.
bool isSafeIdentifier(std::string_view text);

// Identifiers unique across every typed clip, stored camera clip times canonical, then the
// whole-document checks of the device clip kinds.
void validateDocumentAnimations(const SceneDocument& document);

// A new camera clip in canonical form (times snapped, states validated).
SceneCameraAnimationClip validatedForCreation(const SceneCameraAnimationClip& clip,
                                              const SceneDocument& document);
// The stored camera clip with the identifier, which must target the camera.
SceneCameraAnimationClip requireClip(const std::string& clipID, const std::string& targetCameraID,
                                     const SceneDocument& document);
// A changed camera clip (same identifier and camera as a stored one) in canonical form; it may
// move over its own old range.
SceneCameraAnimationClip validatedReplacement(const SceneCameraAnimationClip& clip,
                                              const SceneDocument& document);
// The same clip as `validatedReplacement` gives for `requireClip`'s clip with new times: from
// `startTime` to `endTime`, or keeping its length without one.
SceneCameraAnimationClip validatedRetiming(const std::string& clipID,
                                           const std::string& targetCameraID, double startTime,
                                           std::optional<double> endTime,
                                           const SceneDocument& document);
// The timeline duration to store for a proposed one: never shorter than the last clip's end.
double validatedTimelineDuration(double duration, const SceneDocument& document);

// One camera clip against the document, skipping the stored clip `excludingClipID` in the overlap
// test.
SceneCameraAnimationClip validated(const SceneCameraAnimationClip& clip,
                                   const SceneDocument& document,
                                   const std::optional<std::string>& excludingClipID);
// Whether exactly one camera entry of the document has the identifier.
bool containsCamera(const std::string& cameraID, const SceneDocument& document);
// Refuses animation this program cannot type (legacy tracks, opaque records), then checks the
// document's animation.
void ensureTypedAnimationPath(const SceneDocument& document);

}  // namespace SceneAnimationClipValidator

}  // namespace mirel::scene
