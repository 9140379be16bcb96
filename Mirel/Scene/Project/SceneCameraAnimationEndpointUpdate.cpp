#include "Mirel/Scene/Project/SceneCameraAnimationEndpointUpdate.h"

#include "Mirel/Scene/JSON/JSONRecordReader.h"

namespace mirel::scene {
namespace {

constexpr std::string_view kClipIDKey = "clipID";
constexpr std::string_view kTargetCameraIDKey = "targetCameraID";
constexpr std::string_view kEndpointKey = "endpoint";
constexpr std::string_view kSettingsKey = "settings";

}  // namespace

SceneCameraAnimationEndpointUpdate SceneCameraAnimationEndpointUpdate::fromJSON(
    const JSONValue& value, const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    SceneCameraAnimationEndpointUpdate update;
    update.clipID = reader.string(kClipIDKey);
    update.targetCameraID = reader.string(kTargetCameraIDKey);
    update.endpoint = sceneCameraAnimationEndpointFromJSON(reader.value(kEndpointKey),
                                                           reader.pathFor(kEndpointKey));
    update.settings =
        SceneCameraSettings::fromJSON(reader.value(kSettingsKey), reader.pathFor(kSettingsKey));
    return update;
}

JSONValue SceneCameraAnimationEndpointUpdate::toJSON() const {
    JSONObject object;
    object.set(std::string(kClipIDKey), JSONValue(clipID));
    object.set(std::string(kTargetCameraIDKey), JSONValue(targetCameraID));
    object.set(std::string(kEndpointKey), sceneCameraAnimationEndpointToJSON(endpoint));
    object.set(std::string(kSettingsKey), settings.toJSON());
    return JSONValue(std::move(object));
}

}  // namespace mirel::scene
