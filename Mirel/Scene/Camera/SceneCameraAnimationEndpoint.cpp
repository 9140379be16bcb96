#include "Mirel/Scene/Camera/SceneCameraAnimationEndpoint.h"

#include <string>

#include "Mirel/Scene/JSON/JSONRecordReader.h"

namespace mirel::scene {

namespace {
constexpr std::string_view kStart = "start";
constexpr std::string_view kEnd = "end";
}  // namespace

std::string_view toString(SceneCameraAnimationEndpoint endpoint) {
    return endpoint == SceneCameraAnimationEndpoint::start ? kStart : kEnd;
}

std::optional<SceneCameraAnimationEndpoint> sceneCameraAnimationEndpointFromString(
    std::string_view text) {
    if (text == kStart) {
        return SceneCameraAnimationEndpoint::start;
    }
    if (text == kEnd) {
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
    if (!endpoint) {
        throw JSONDecodingFailure(
            JSONDecodingFailure::Kind::dataCorrupted, path,
            "Cannot initialize SceneCameraAnimationEndpoint from invalid String value " + text);
    }
    return *endpoint;
}

}  // namespace mirel::scene
