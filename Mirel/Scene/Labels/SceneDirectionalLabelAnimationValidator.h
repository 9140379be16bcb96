#pragma once

#include <vector>

#include "Mirel/Scene/Clips/SceneDirectionalLabelPosition.h"
#include "Mirel/Scene/Labels/SceneDirectionalLabelAnimationEndpointUpdate.h"

namespace mirel::scene {

// The batch form of the label position check; the position form lives beside the position record.
namespace SceneDirectionalLabelAnimationValidator {

// One or two updates naming one camera, safe clip and camera identifiers, no clip end named
// twice and every position in range, checked in that order. Returns the list unchanged, in its
// order; throws SceneDomainFailure (invalid animation clip).
std::vector<SceneDirectionalLabelAnimationEndpointUpdate> validated(
    const std::vector<SceneDirectionalLabelAnimationEndpointUpdate>& updates);

}  // namespace SceneDirectionalLabelAnimationValidator

}  // namespace mirel::scene
