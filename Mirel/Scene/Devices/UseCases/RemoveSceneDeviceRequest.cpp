#include "Mirel/Scene/Devices/UseCases/RemoveSceneDeviceRequest.h"

#include "Mirel/Scene/JSON/JSONRecordReader.h"

namespace mirel::scene {

RemoveSceneDeviceRequest RemoveSceneDeviceRequest::fromJSON(const JSONValue& value,
                                                            const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    RemoveSceneDeviceRequest request;
    request.projectID = reader.string("projectID");
    request.expectedRevision = reader.int64("expectedRevision");
    request.requestID = reader.string("requestID");
    request.author = sceneOperationAuthorFromJSON(reader.value("author"), reader.pathFor("author"));
    request.instanceID = reader.string("instanceID");
    return request;
}

JSONValue RemoveSceneDeviceRequest::toJSON() const {
    JSONObject object{{"projectID", JSONValue(projectID)},
                      {"expectedRevision", jsonInteger(expectedRevision)},
                      {"requestID", JSONValue(requestID)},
                      {"author", sceneOperationAuthorToJSON(author)}};
    object.set("instanceID", JSONValue(instanceID));
    return object;
}

}  // namespace mirel::scene
