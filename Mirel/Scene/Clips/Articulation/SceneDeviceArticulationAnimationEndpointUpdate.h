#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::scene {

// Which end of an articulation clip an update names: "start" or "end".
enum class SceneDeviceArticulationAnimationEndpoint { start, end };

std::string_view toString(SceneDeviceArticulationAnimationEndpoint endpoint);
std::optional<SceneDeviceArticulationAnimationEndpoint>
sceneDeviceArticulationAnimationEndpointFromString(std::string_view text);

// One end of one articulation clip and the value it should have there.
struct SceneDeviceArticulationAnimationEndpointUpdate {
    std::string clipID;
    std::string targetInstanceID;
    std::string articulationID;
    SceneDeviceArticulationAnimationEndpoint endpoint =
        SceneDeviceArticulationAnimationEndpoint::start;
    double value = 0;

    friend bool operator==(const SceneDeviceArticulationAnimationEndpointUpdate&,
                           const SceneDeviceArticulationAnimationEndpointUpdate&) = default;
    std::size_t hash() const;
    // Every key required. Throws JSONDecodingFailure.
    static SceneDeviceArticulationAnimationEndpointUpdate fromJSON(const JSONValue& value,
                                                                   const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

}  // namespace mirel::scene
