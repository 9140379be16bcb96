#include "Mirel/Scene/Devices/UseCases/DuplicateSceneDeviceIntentRequest.h"

#include "Mirel/Scene/JSON/JSONRecordReader.h"

namespace mirel::scene {

DuplicateSceneDeviceIntentRequest DuplicateSceneDeviceIntentRequest::fromJSON(
    const JSONValue& value, const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    DuplicateSceneDeviceIntentRequest request;
    request.projectID = reader.string("projectID");
    request.expectedRevision = reader.int64("expectedRevision");
    request.requestID = reader.string("requestID");
    request.author = sceneOperationAuthorFromJSON(reader.value("author"), reader.pathFor("author"));
    request.sourceInstanceID = reader.string("sourceInstanceID");
    if (const JSONValue* stored = reader.optionalValue("transform")) {
        request.transform = SceneDeviceTransform::fromJSON(*stored, reader.pathFor("transform"));
    }
    return request;
}

JSONValue DuplicateSceneDeviceIntentRequest::toJSON() const {
    JSONObject object{{"projectID", JSONValue(projectID)},
                      {"expectedRevision", jsonInteger(expectedRevision)},
                      {"requestID", JSONValue(requestID)},
                      {"author", sceneOperationAuthorToJSON(author)}};
    object.set("sourceInstanceID", JSONValue(sourceInstanceID));
    if (transform) {
        object.set("transform", transform->toJSON());
    }
    return object;
}

}  // namespace mirel::scene
