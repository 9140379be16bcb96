#pragma once

#include <string_view>
#include <vector>

#include "Mirel/Scene/Clips/Articulation/SceneDeviceArticulationAnimationEndpointUpdate.h"

namespace mirel::scene {

class JSONRecordReader;

// The required array member of articulation endpoint updates, read and written.
std::vector<SceneDeviceArticulationAnimationEndpointUpdate> decodeArticulationEndpointUpdates(
    const JSONRecordReader& reader, std::string_view key);
JSONValue encodeArticulationEndpointUpdates(
    const std::vector<SceneDeviceArticulationAnimationEndpointUpdate>& updates);

}  // namespace mirel::scene
