/*
 * Converts a clip endpoint to and from its stored text, with the JSON functions built on the text
 * functions so that both forms share one pair of keys.
 */
#include "Mirel/Scene/Camera/SceneCameraAnimationEndpoint.h"

#include <string>

#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/JSON/SceneJSONKeys.h"

namespace mirel::scene {

std::string_view toString(SceneCameraAnimationEndpoint endpoint) {
    // The enum has two values, so whatever is not start becomes the end key; a third value would
    // need its own branch.
    return endpoint == SceneCameraAnimationEndpoint::start ? kStartKey : kEndKey;
}

std::optional<SceneCameraAnimationEndpoint> sceneCameraAnimationEndpointFromString(
    std::string_view text) {
    if (text == kStartKey) {
        return SceneCameraAnimationEndpoint::start;
    }
    if (text == kEndKey) {
        return SceneCameraAnimationEndpoint::end;
    }
    return std::nullopt;
}

JSONValue sceneCameraAnimationEndpointToJSON(SceneCameraAnimationEndpoint endpoint) {
    return JSONValue(std::string(toString(endpoint)));
}

SceneCameraAnimationEndpoint sceneCameraAnimationEndpointFromJSON(const JSONValue& value,
                                                                  const JSONCodingPath& path) {
    const std::string text = decodeJSONString(value, path);
    const auto endpoint = sceneCameraAnimationEndpointFromString(text);
    // The text lookup answers unknown text with nothing; here that becomes a failure carrying the
    // path, so "Start" with a capital is rejected.
    if (!endpoint) {
        throw JSONDecodingFailure(
            JSONDecodingFailure::Kind::dataCorrupted, path,
            "Cannot initialize SceneCameraAnimationEndpoint from invalid String value " + text);
    }
    return *endpoint;
}

}  // namespace mirel::scene
