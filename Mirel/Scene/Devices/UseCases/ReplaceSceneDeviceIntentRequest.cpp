#include "Mirel/Scene/Devices/UseCases/ReplaceSceneDeviceIntentRequest.h"

#include "Mirel/Scene/JSON/JSONRecordReader.h"

namespace mirel::scene {

ReplaceSceneDeviceIntentRequest ReplaceSceneDeviceIntentRequest::fromJSON(
    const JSONValue& value, const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    ReplaceSceneDeviceIntentRequest request;
    request.projectID = reader.string("projectID");
    request.expectedRevision = reader.int64("expectedRevision");
    request.requestID = reader.string("requestID");
    request.author = sceneOperationAuthorFromJSON(reader.value("author"), reader.pathFor("author"));
    request.targetInstanceID = reader.string("targetInstanceID");
    request.deviceID = reader.string("deviceID");
    request.variantID = reader.optionalString("variantID");
    request.colorID = reader.optionalString("colorID");
    return request;
}

JSONValue ReplaceSceneDeviceIntentRequest::toJSON() const {
    JSONObject object{{"projectID", JSONValue(projectID)},
                      {"expectedRevision", jsonInteger(expectedRevision)},
                      {"requestID", JSONValue(requestID)},
                      {"author", sceneOperationAuthorToJSON(author)}};
    object.set("targetInstanceID", JSONValue(targetInstanceID));
    object.set("deviceID", JSONValue(deviceID));
    if (variantID) {
        object.set("variantID", JSONValue(*variantID));
    }
    if (colorID) {
        object.set("colorID", JSONValue(*colorID));
    }
    return object;
}

}  // namespace mirel::scene
