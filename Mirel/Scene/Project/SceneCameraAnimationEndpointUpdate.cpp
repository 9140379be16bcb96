/*
 * Converts a camera endpoint update to and from a JSON object. Both directions use the same four
 * key constants, so the names read and written cannot drift apart.
 */
#include "Mirel/Scene/Project/SceneCameraAnimationEndpointUpdate.h"

#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/JSON/SceneJSONKeys.h"

namespace mirel::scene {
namespace {}  // namespace

// The members are read in order into a local value, so a throw part way through leaves the caller
// with no half-filled update.
SceneCameraAnimationEndpointUpdate SceneCameraAnimationEndpointUpdate::fromJSON(
    const JSONValue& value, const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    SceneCameraAnimationEndpointUpdate update;
    update.clipID = reader.string(kClipIDKey);
    update.targetCameraID = reader.string(kTargetCameraIDKey);
    // The nested decoder gets the path extended by its key, so that a fault inside it can be
    // located from the root of the document.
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
