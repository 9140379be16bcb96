/*
 * Converts a layout request to and from JSON, leaving the fields shared by scene mutations to
 * common helpers and handling only the settings here.
 */
#include "Mirel/Scene/Devices/Layout/ApplySceneDeviceLayoutIntentRequest.h"

#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/Project/SceneMutationRequestFields.h"

namespace mirel::scene {

ApplySceneDeviceLayoutIntentRequest ApplySceneDeviceLayoutIntentRequest::fromJSON(
    const JSONValue& value, const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    ApplySceneDeviceLayoutIntentRequest request;
    readSceneMutationRequestFields(reader, request);
    request.settings =
        SceneDeviceLayoutSettings::fromJSON(reader.value("settings"), reader.pathFor("settings"));
    return request;
}

JSONValue ApplySceneDeviceLayoutIntentRequest::toJSON() const {
    // The shared fields come first and "settings" joins them in the same object, mirroring the
    // order in which fromJSON reads them.
    JSONObject object = sceneMutationRequestFieldsJSON(*this);
    object.set("settings", settings.toJSON());
    return object;
}

}  // namespace mirel::scene
