#pragma once

namespace mirel::scene {

struct SceneCameraAnimationClip;

// Checks how a camera clip moves: the payload schema and its parts, the keyframe range, every
// timing, the stored easing against the curves, and the source preset identity.
namespace SceneCameraMotionPayloadValidator {

inline constexpr int kMaximumKeyframeCount = 64;

// Throws SceneDomainFailure (invalid_animation_clip) at the first rule broken.
void validate(const SceneCameraAnimationClip& clip);

}  // namespace SceneCameraMotionPayloadValidator

}  // namespace mirel::scene
