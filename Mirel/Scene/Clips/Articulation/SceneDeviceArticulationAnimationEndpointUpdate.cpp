/*
 * Gives an endpoint update its text, hash and JSON forms. The endpoint's two texts come from
 * shared key constants used for reading, writing and hashing alike, so the three stay in step.
 * Decoding checks that the endpoint is a known one but leaves identifiers and the value's range to
 * the endpoint validator.
 */
#include "Mirel/Scene/Clips/Articulation/SceneDeviceArticulationAnimationEndpointUpdate.h"

#include <functional>

#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/JSON/SceneJSONKeys.h"

namespace mirel::scene {

std::string_view toString(SceneDeviceArticulationAnimationEndpoint endpoint) {
    return endpoint == SceneDeviceArticulationAnimationEndpoint::start ? kStartKey : kEndKey;
}

// The comparison is exact: "Start" or an empty text yields nothing, which fromJSON turns into a
// decoding failure.
std::optional<SceneDeviceArticulationAnimationEndpoint>
sceneDeviceArticulationAnimationEndpointFromString(std::string_view text) {
    if (text == kStartKey) {
        return SceneDeviceArticulationAnimationEndpoint::start;
    }
    if (text == kEndKey) {
        return SceneDeviceArticulationAnimationEndpoint::end;
    }
    return std::nullopt;
}

std::size_t SceneDeviceArticulationAnimationEndpointUpdate::hash() const {
    std::size_t seed = std::hash<std::string>{}(clipID);
    // Multiplying by 31 before each addition makes the order of the fields count, so swapping two
    // identifiers normally changes the hash. Overflow simply wraps, as the type is unsigned.
    seed = seed * 31 + std::hash<std::string>{}(targetInstanceID);
    seed = seed * 31 + std::hash<std::string>{}(articulationID);
    seed = seed * 31 + std::hash<std::string_view>{}(toString(endpoint));
    // Since -0.0 == 0.0, two updates differing just in that sign are equal and must hash alike;
    // both are hashed as 0.0.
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
    // Fails before "value" is read, so with both keys bad the endpoint is the one reported, at its
    // own path.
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
