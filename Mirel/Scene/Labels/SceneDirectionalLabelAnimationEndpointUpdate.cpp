#include "Mirel/Scene/Labels/SceneDirectionalLabelAnimationEndpointUpdate.h"

#include <functional>
#include <string_view>

#include "Mirel/Scene/JSON/JSONRecordReader.h"

namespace mirel::scene {

namespace {
constexpr std::string_view kClipID = "clipID";
constexpr std::string_view kTargetCameraID = "targetCameraID";
constexpr std::string_view kEndpoint = "endpoint";
constexpr std::string_view kLabelsPosition = "labelsPosition";
}  // namespace

std::size_t SceneDirectionalLabelAnimationEndpointUpdate::hash() const {
    std::size_t seed = std::hash<std::string>{}(clipID);
    seed = seed * 31 + std::hash<std::string>{}(targetCameraID);
    seed = seed * 31 + std::hash<std::string_view>{}(toString(endpoint));
    return seed * 31 + labelsPosition.hash();
}

SceneDirectionalLabelAnimationEndpointUpdate SceneDirectionalLabelAnimationEndpointUpdate::fromJSON(
    const JSONValue& value, const JSONCodingPath& path) {
    JSONRecordReader reader(value, path);
    SceneDirectionalLabelAnimationEndpointUpdate update;
    update.clipID = reader.string(kClipID);
    update.targetCameraID = reader.string(kTargetCameraID);
    update.endpoint =
        sceneCameraAnimationEndpointFromJSON(reader.value(kEndpoint), reader.pathFor(kEndpoint));
    update.labelsPosition = SceneDirectionalLabelPosition::fromJSON(
        reader.value(kLabelsPosition), reader.pathFor(kLabelsPosition));
    return update;
}

JSONValue SceneDirectionalLabelAnimationEndpointUpdate::toJSON() const {
    return JSONValue(
        JSONObject{{std::string(kClipID), clipID},
                   {std::string(kTargetCameraID), targetCameraID},
                   {std::string(kEndpoint), sceneCameraAnimationEndpointToJSON(endpoint)},
                   {std::string(kLabelsPosition), labelsPosition.toJSON()}});
}

}  // namespace mirel::scene
