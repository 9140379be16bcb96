#include "Mirel/Scene/Devices/UseCases/UpdateSceneDeviceTransformRequest.h"

#include "Mirel/Scene/JSON/JSONRecordReader.h"

namespace mirel::scene {

UpdateSceneDeviceTransformRequest UpdateSceneDeviceTransformRequest::fromJSON(
    const JSONValue& value, const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    UpdateSceneDeviceTransformRequest request;
    request.projectID = reader.string("projectID");
    request.expectedRevision = reader.int64("expectedRevision");
    request.requestID = reader.string("requestID");
    request.author = sceneOperationAuthorFromJSON(reader.value("author"), reader.pathFor("author"));
    request.instanceID = reader.string("instanceID");
    request.transform =
        SceneDeviceTransform::fromJSON(reader.value("transform"), reader.pathFor("transform"));
    return request;
}

JSONValue UpdateSceneDeviceTransformRequest::toJSON() const {
    JSONObject object{{"projectID", JSONValue(projectID)},
                      {"expectedRevision", jsonInteger(expectedRevision)},
                      {"requestID", JSONValue(requestID)},
                      {"author", sceneOperationAuthorToJSON(author)}};
    object.set("instanceID", JSONValue(instanceID));
    object.set("transform", transform.toJSON());
    return object;
}

}  // namespace mirel::scene
