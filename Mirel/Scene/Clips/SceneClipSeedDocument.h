#pragma once

#include <string>
#include <string_view>

#include "Mirel/Scene/Document/SceneDocument.h"

namespace mirel::scene {

// The scratch document against which a project creation seed's device clips are validated before
// any project exists.
namespace SceneClipSeedDocument {

// A current-schema document with the validated canvas, the default environment, render effects
// and new-project camera, the current device collection version, and one device `instanceID`
// showing the catalog device `deviceID` at the identity transform. Throws SceneDomainFailure.
SceneDocument make(const SceneDocument::Canvas& canvas, std::string_view projectID,
                   std::string_view name, const std::string& instanceID, std::string_view deviceID);

}  // namespace SceneClipSeedDocument

}  // namespace mirel::scene
