#pragma once

namespace mirel::scene {

struct SceneDocument;

// Switches depth of field on or off for the active camera and every clip of that camera at once,
// so focus blur never differs between clips of one camera.
namespace SceneCameraFocusBlurReset {

// The document with the neutral focus blur (centre target, f/5.6 at 3.052, 25 samples, 6 blades)
// switched to `enabled` on the active camera and on the start, end and keyframe states of each of
// its clips. Keys the focus blur does not model are kept. Throws SceneDomainFailure
// (invalid_animation_clip, not retryable) when the document holds animation this program cannot
// edit, and passes on the clip projection's failures; the caller's document is never changed.
SceneDocument applying(bool enabled, const SceneDocument& document);

}  // namespace SceneCameraFocusBlurReset

}  // namespace mirel::scene
