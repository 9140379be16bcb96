#include "Mirel/Scene/Devices/UseCases/UpdateSceneDeviceColorRequest.h"

#include "Mirel/Scene/JSON/JSONRecordReader.h"

namespace mirel::scene {

UpdateSceneDeviceColorRequest UpdateSceneDeviceColorRequest::fromJSON(const JSONValue& value,
                                                                      const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    UpdateSceneDeviceColorRequest request;
    request.projectID = reader.string("projectID");
    request.expectedRevision = reader.int64("expectedRevision");
    request.requestID = reader.string("requestID");
    request.author = sceneOperationAuthorFromJSON(reader.value("author"), reader.pathFor("author"));
    request.instanceID = reader.string("instanceID");
    request.expectedDeviceID = reader.string("expectedDeviceID");
    request.colorID = reader.optionalString("colorID");
    return request;
}

JSONValue UpdateSceneDeviceColorRequest::toJSON() const {
    JSONObject object{{"projectID", JSONValue(projectID)},
                      {"expectedRevision", jsonInteger(expectedRevision)},
                      {"requestID", JSONValue(requestID)},
                      {"author", sceneOperationAuthorToJSON(author)}};
    object.set("instanceID", JSONValue(instanceID));
    object.set("expectedDeviceID", JSONValue(expectedDeviceID));
    if (colorID) {
        object.set("colorID", JSONValue(*colorID));
    }
    return object;
}

}  // namespace mirel::scene
