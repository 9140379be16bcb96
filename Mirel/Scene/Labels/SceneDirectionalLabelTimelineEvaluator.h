#pragma once

#include "Mirel/Scene/Clips/SceneDirectionalLabelPosition.h"

namespace mirel::scene {

struct SceneDocument;

// Where the directional labels stand at a timeline time, following the active camera's clips.
namespace SceneDirectionalLabelTimelineEvaluator {

// The labels position at `time` seconds (clamped to the canvas; 0 for a time that is not finite
// and positive): (0, 0) without typed clips for the active camera, the first clip's start before
// it, the last reached clip's end between and after clips, and the eased interpolation inside a
// clip (between its keyframes when it has them). x and y are clamped to -10000...10000; the result
// never carries a z, since levitation is not animated. Reads the document on every call, never
// fails.
SceneDirectionalLabelPosition evaluate(const SceneDocument& document, double time);

}  // namespace SceneDirectionalLabelTimelineEvaluator

}  // namespace mirel::scene
