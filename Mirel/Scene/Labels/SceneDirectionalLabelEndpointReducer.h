#pragma once

#include <vector>

#include "Mirel/Scene/Labels/SceneDirectionalLabelAnimationEndpointUpdate.h"

namespace mirel::scene {

struct SceneDocument;

// The reducer step of the label endpoint operation: new label positions at camera clip ends.
namespace SceneDirectionalLabelEndpointReducer {

// Checks the batch, writes each update's position at its clip end, carries keyframes that still
// sat at an old end position along, validates every changed clip against the document and only
// then stores them, in the order they were first changed. Updates equal to the stored position
// change nothing; when nothing changes the document comes back as it was. Pure: returns a new
// document or throws SceneDomainFailure, leaving `document` untouched.
SceneDocument updateDirectionalLabelEndpoints(
    const std::vector<SceneDirectionalLabelAnimationEndpointUpdate>& updates,
    const SceneDocument& document);

}  // namespace SceneDirectionalLabelEndpointReducer

}  // namespace mirel::scene
