#include "Mirel/Scene/Clips/Articulation/SceneDeviceArticulationAnimationEndpointUpdate.h"

#include <functional>

#include "Mirel/Scene/JSON/JSONRecordReader.h"

namespace mirel::scene {

namespace {
constexpr std::string_view kStart = "start";
constexpr std::string_view kEnd = "end";
}  // namespace

std::string_view toString(SceneDeviceArticulationAnimationEndpoint endpoint) {
    return endpoint == SceneDeviceArticulationAnimationEndpoint::start ? kStart : kEnd;
}

std::optional<SceneDeviceArticulationAnimationEndpoint>
sceneDeviceArticulationAnimationEndpointFromString(std::string_view text) {
    if (text == kStart) {
        return SceneDeviceArticulationAnimationEndpoint::start;
    }
    if (text == kEnd) {
        return SceneDeviceArticulationAnimationEndpoint::end;
    }
    return std::nullopt;
}

std::size_t SceneDeviceArticulationAnimationEndpointUpdate::hash() const {
    std::size_t seed = std::hash<std::string>{}(clipID);
    seed = seed * 31 + std::hash<std::string>{}(targetInstanceID);
    seed = seed * 31 + std::hash<std::string>{}(articulationID);
    seed = seed * 31 + std::hash<std::string_view>{}(toString(endpoint));
    return seed * 31 + std::hash<double>{}(value == 0 ? 0.0 : value);
}

SceneDeviceArticulationAnimationEndpointUpdate
SceneDeviceArticulationAnimationEndpointUpdate::fromJSON(const JSONValue& value,
                                                         const JSONCodingPath& path) {
    JSONRecordReader reader(value, path);
    SceneDeviceArticulationAnimationEndpointUpdate update;
    update.clipID = reader.string("clipID");
    update.targetInstanceID = reader.string("targetInstanceID");
    update.articulationID = reader.string("articulationID");
    const std::string endpointText = reader.string("endpoint");
    const auto endpoint = sceneDeviceArticulationAnimationEndpointFromString(endpointText);
    if (!endpoint) {
        throw JSONDecodingFailure(JSONDecodingFailure::Kind::dataCorrupted,
                                  reader.pathFor("endpoint"),
                                  "Cannot initialize SceneDeviceArticulationAnimationEndpoint from "
                                  "invalid String value " +
                                      endpointText);
    }
    update.endpoint = *endpoint;
    update.value = reader.number("value");
    return update;
}

JSONValue SceneDeviceArticulationAnimationEndpointUpdate::toJSON() const {
    return JSONValue(JSONObject{{"clipID", clipID},
                                {"targetInstanceID", targetInstanceID},
                                {"articulationID", articulationID},
                                {"endpoint", std::string(toString(endpoint))},
                                {"value", value}});
}

}  // namespace mirel::scene
