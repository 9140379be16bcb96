#include "Mirel/Scene/Devices/UseCases/AddSceneDeviceIntentRequest.h"

#include "Mirel/Scene/JSON/JSONRecordReader.h"

namespace mirel::scene {

AddSceneDeviceIntentRequest AddSceneDeviceIntentRequest::fromJSON(const JSONValue& value,
                                                                  const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    AddSceneDeviceIntentRequest request;
    request.projectID = reader.string("projectID");
    request.expectedRevision = reader.int64("expectedRevision");
    request.requestID = reader.string("requestID");
    request.author = sceneOperationAuthorFromJSON(reader.value("author"), reader.pathFor("author"));
    request.deviceID = reader.string("deviceID");
    request.variantID = reader.optionalString("variantID");
    request.colorID = reader.optionalString("colorID");
    if (const JSONValue* stored = reader.optionalValue("transform")) {
        request.transform = SceneDeviceTransform::fromJSON(*stored, reader.pathFor("transform"));
    }
    return request;
}

JSONValue AddSceneDeviceIntentRequest::toJSON() const {
    JSONObject object{{"projectID", JSONValue(projectID)},
                      {"expectedRevision", jsonInteger(expectedRevision)},
                      {"requestID", JSONValue(requestID)},
                      {"author", sceneOperationAuthorToJSON(author)}};
    object.set("deviceID", JSONValue(deviceID));
    if (variantID) {
        object.set("variantID", JSONValue(*variantID));
    }
    if (colorID) {
        object.set("colorID", JSONValue(*colorID));
    }
    if (transform) {
        object.set("transform", transform->toJSON());
    }
    return object;
}

}  // namespace mirel::scene
