#include "Mirel/Scene/Devices/UseCases/UpdateSceneDeviceArticulationRequest.h"

#include "Mirel/Scene/JSON/JSONRecordReader.h"

namespace mirel::scene {

UpdateSceneDeviceArticulationRequest UpdateSceneDeviceArticulationRequest::fromJSON(
    const JSONValue& value, const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    UpdateSceneDeviceArticulationRequest request;
    request.projectID = reader.string("projectID");
    request.expectedRevision = reader.int64("expectedRevision");
    request.requestID = reader.string("requestID");
    request.author = sceneOperationAuthorFromJSON(reader.value("author"), reader.pathFor("author"));
    request.instanceID = reader.string("instanceID");
    request.expectedDeviceID = reader.string("expectedDeviceID");
    request.articulationID = reader.string("articulationID");
    request.value = reader.number("value");
    return request;
}

JSONValue UpdateSceneDeviceArticulationRequest::toJSON() const {
    JSONObject object{{"projectID", JSONValue(projectID)},
                      {"expectedRevision", jsonInteger(expectedRevision)},
                      {"requestID", JSONValue(requestID)},
                      {"author", sceneOperationAuthorToJSON(author)}};
    object.set("instanceID", JSONValue(instanceID));
    object.set("expectedDeviceID", JSONValue(expectedDeviceID));
    object.set("articulationID", JSONValue(articulationID));
    object.set("value", JSONValue(value));
    return object;
}

}  // namespace mirel::scene
