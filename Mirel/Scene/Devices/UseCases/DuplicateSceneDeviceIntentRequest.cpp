/*
 * Reads and writes the JSON form of a request to copy one device; the fields common to scene
 * mutations go through shared helpers, and only the source identifier and the transform are
 * handled here.
 */
#include "Mirel/Scene/Devices/UseCases/DuplicateSceneDeviceIntentRequest.h"

#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/Project/SceneMutationRequestFields.h"

namespace mirel::scene {

DuplicateSceneDeviceIntentRequest DuplicateSceneDeviceIntentRequest::fromJSON(
    const JSONValue& value, const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    DuplicateSceneDeviceIntentRequest request;
    readSceneMutationRequestFields(reader, request);
    request.sourceInstanceID = reader.string("sourceInstanceID");
    // A missing transform stays unset instead of becoming a default value, because the use case
    // later reads "unset" as "stand where the source stands".
    if (const JSONValue* stored = reader.optionalValue("transform")) {
        request.transform = SceneDeviceTransform::fromJSON(*stored, reader.pathFor("transform"));
    }
    return request;
}

JSONValue DuplicateSceneDeviceIntentRequest::toJSON() const {
    JSONObject object = sceneMutationRequestFieldsJSON(*this);
    object.set("sourceInstanceID", JSONValue(sourceInstanceID));
    if (transform) {
        object.set("transform", transform->toJSON());
    }
    return object;
}

}  // namespace mirel::scene
