/*
 * Converts one label position change at a clip end to and from JSON, and hashes it. Reader and
 * writer use the same four keys, and both leave the endpoint and the position to those types' own
 * converters.
 */
#include "Mirel/Scene/Labels/SceneDirectionalLabelAnimationEndpointUpdate.h"

#include <functional>
#include <string_view>

#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/JSON/SceneJSONKeys.h"

namespace mirel::scene {

namespace {
constexpr std::string_view kLabelsPosition = "labelsPosition";
}  // namespace

std::size_t SceneDirectionalLabelAnimationEndpointUpdate::hash() const {
    // The hash covers the same four fields that equality compares. Multiplying by 31 makes their
    // order count: part hashes 2 and 3 give 65, while swapped they give 95.
    std::size_t seed = std::hash<std::string>{}(clipID);
    seed = seed * 31 + std::hash<std::string>{}(targetCameraID);
    seed = seed * 31 + std::hash<std::string_view>{}(toString(endpoint));
    return seed * 31 + labelsPosition.hash();
}

SceneDirectionalLabelAnimationEndpointUpdate SceneDirectionalLabelAnimationEndpointUpdate::fromJSON(
    const JSONValue& value, const JSONCodingPath& path) {
    JSONRecordReader reader(value, path);
    SceneDirectionalLabelAnimationEndpointUpdate update;
    update.clipID = reader.string(kClipIDKey);
    update.targetCameraID = reader.string(kTargetCameraIDKey);
    // The nested converters get the path of their own key, so a failure inside them can name the
    // full location.
    update.endpoint = sceneCameraAnimationEndpointFromJSON(reader.value(kEndpointKey),
                                                           reader.pathFor(kEndpointKey));
    update.labelsPosition = SceneDirectionalLabelPosition::fromJSON(
        reader.value(kLabelsPosition), reader.pathFor(kLabelsPosition));
    return update;
}

JSONValue SceneDirectionalLabelAnimationEndpointUpdate::toJSON() const {
    return JSONValue(
        JSONObject{{std::string(kClipIDKey), clipID},
                   {std::string(kTargetCameraIDKey), targetCameraID},
                   {std::string(kEndpointKey), sceneCameraAnimationEndpointToJSON(endpoint)},
                   {std::string(kLabelsPosition), labelsPosition.toJSON()}});
}

}  // namespace mirel::scene
