/*
 * Converts a background update request to and from JSON, leaving the shared mutation fields to
 * common helpers and handling only the settings here.
 */
#include "Mirel/Scene/Background/UseCases/UpdateSceneBackgroundRequest.h"

#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/Project/SceneMutationRequestFields.h"

namespace mirel::scene {

UpdateSceneBackgroundRequest UpdateSceneBackgroundRequest::fromJSON(const JSONValue& value,
                                                                    const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    UpdateSceneBackgroundRequest request;
    readSceneMutationRequestFields(reader, request);
    // The nested path goes along with the value, so a decoding failure inside the settings can be
    // located from the root of the record.
    request.settings =
        SceneBackgroundSettings::fromJSON(reader.value("settings"), reader.pathFor("settings"));
    return request;
}

JSONValue UpdateSceneBackgroundRequest::toJSON() const {
    JSONObject object = sceneMutationRequestFieldsJSON(*this);
    object.set("settings", settings.toJSON());
    return object;
}

}  // namespace mirel::scene
