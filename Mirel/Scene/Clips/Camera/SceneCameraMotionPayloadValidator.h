#pragma once

namespace mirel::scene {

struct SceneCameraAnimationClip;

// Checks how a camera clip moves: the payload schema and its parts, every keyframe (its time, its
// camera, its values, the last one matching the clip's end), every timing, the stored easing
// against the curves, and the source preset identity.
namespace SceneCameraMotionPayloadValidator {

inline constexpr int kMaximumKeyframeCount = 64;
// Keyframe times closer than this are the same; the last may stand this far past 1.
inline constexpr double kKeyframeTimeTolerance = 1e-6;

// Throws SceneDomainFailure (invalid_animation_clip) at the first rule broken.
void validate(const SceneCameraAnimationClip& clip);

}  // namespace SceneCameraMotionPayloadValidator

}  // namespace mirel::scene
