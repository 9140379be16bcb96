/*
 * Maps the update request to and from one JSON object: shared helpers handle the common mutation
 * fields, and the camera is nested under "settings". The hash is taken from the same JSON.
 */
#include "Mirel/Scene/Camera/UseCases/UpdateAuthoredCameraRequest.h"

#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/Project/SceneMutationRequestFields.h"

namespace mirel::scene {

std::size_t UpdateAuthoredCameraRequest::hash() const {
    return toJSON().hash();
}

UpdateAuthoredCameraRequest UpdateAuthoredCameraRequest::fromJSON(const JSONValue& value,
                                                                  const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    UpdateAuthoredCameraRequest request;
    readSceneMutationRequestFields(reader, request);
    // The nested decoder receives the extended path, so its failures are located within the whole
    // request.
    request.settings =
        SceneCameraSettings::fromJSON(reader.value("settings"), reader.pathFor("settings"));
    return request;
}

JSONValue UpdateAuthoredCameraRequest::toJSON() const {
    JSONObject object = sceneMutationRequestFieldsJSON(*this);
    object.set("settings", settings.toJSON());
    return object;
}

}  // namespace mirel::scene
