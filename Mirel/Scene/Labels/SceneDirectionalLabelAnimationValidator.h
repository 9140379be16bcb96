#pragma once

#include <string_view>
#include <vector>

#include "Mirel/Scene/Clips/SceneDirectionalLabelPosition.h"
#include "Mirel/Scene/Labels/SceneDirectionalLabelAnimationEndpointUpdate.h"

namespace mirel::scene {

// The batch form of the label position check; the position form lives beside the position record.
namespace SceneDirectionalLabelAnimationValidator {

// The suggested action of every failure of the label animation checks, the position form's too.
inline constexpr std::string_view kSuggestedAction =
    "Choose supported label X, Y, and levitation values.";

// One or two updates naming one camera, safe clip and camera identifiers, no clip end named
// twice and every position in range, checked in that order. Returns the list unchanged, in its
// order; throws SceneDomainFailure (invalid animation clip).
std::vector<SceneDirectionalLabelAnimationEndpointUpdate> validated(
    const std::vector<SceneDirectionalLabelAnimationEndpointUpdate>& updates);

}  // namespace SceneDirectionalLabelAnimationValidator

}  // namespace mirel::scene
