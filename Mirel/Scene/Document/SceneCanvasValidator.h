#pragma once

#include "Mirel/Scene/Document/SceneDocument.h"

namespace mirel::scene {

// The supported canvas range: 16...16384 pixels each side, 1...240 frames per second, a duration
// above 0 and at most one day, a named colour space. Extension fields are not examined.
namespace SceneCanvasValidator {

// Returns the canvas unchanged; throws SceneDomainFailure "invalid_canvas" when a rule is broken.
SceneDocument::Canvas validated(const SceneDocument::Canvas& canvas);

}  // namespace SceneCanvasValidator

}  // namespace mirel::scene
