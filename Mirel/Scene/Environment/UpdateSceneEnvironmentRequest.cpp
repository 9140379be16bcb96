/*
 * Converts the update request to and from JSON, leaving the shared mutation fields to common
 * helpers and the settings to their own coding form. Setting ranges are not checked here.
 */
#include "Mirel/Scene/Environment/UpdateSceneEnvironmentRequest.h"

#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/Project/SceneMutationRequestFields.h"

namespace mirel::scene {

UpdateSceneEnvironmentRequest UpdateSceneEnvironmentRequest::fromJSON(const JSONValue& value,
                                                                      const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    UpdateSceneEnvironmentRequest request;
    readSceneMutationRequestFields(reader, request);
    // Passing the extended path makes a failure inside the settings point below "settings", not at
    // the request's root.
    request.settings =
        SceneEnvironmentSettings::fromJSON(reader.value("settings"), reader.pathFor("settings"));
    return request;
}

JSONValue UpdateSceneEnvironmentRequest::toJSON() const {
    JSONObject object = sceneMutationRequestFieldsJSON(*this);
    object.set("settings", settings.toJSON());
    return object;
}

}  // namespace mirel::scene
