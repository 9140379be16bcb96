#pragma once

#include <string>
#include <vector>

#include "Mirel/Scene/Clips/Articulation/SceneDeviceArticulationAnimationEndpointUpdate.h"

namespace mirel::scene {

// Checks the shape of an articulation endpoint update list before any document is read.
namespace SceneDeviceArticulationAnimationEndpointValidator {

// One end of one clip; two updates may not name the same one.
struct Identity {
    std::string clipID;
    SceneDeviceArticulationAnimationEndpoint endpoint;

    friend auto operator<=>(const Identity&, const Identity&) = default;
};

// One or two updates of one instance and one articulation, safe identifiers, values finite in
// single precision, no end named twice. Returns the list unchanged; throws SceneDomainFailure.
std::vector<SceneDeviceArticulationAnimationEndpointUpdate> validated(
    const std::vector<SceneDeviceArticulationAnimationEndpointUpdate>& updates);

}  // namespace SceneDeviceArticulationAnimationEndpointValidator

}  // namespace mirel::scene
