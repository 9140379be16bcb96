#include "Mirel/Scene/Devices/ScreenMedia/UpdateSceneDeviceScreenOrientationRequest.h"

#include "Mirel/Scene/JSON/JSONRecordReader.h"

namespace mirel::scene {

UpdateSceneDeviceScreenOrientationRequest UpdateSceneDeviceScreenOrientationRequest::fromJSON(
    const JSONValue& value, const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    UpdateSceneDeviceScreenOrientationRequest request;
    request.projectID = reader.string("projectID");
    request.expectedRevision = reader.int64("expectedRevision");
    request.requestID = reader.string("requestID");
    request.author = sceneOperationAuthorFromJSON(reader.value("author"), reader.pathFor("author"));
    request.instanceID = reader.string("instanceID");
    request.expectedDeviceID = reader.string("expectedDeviceID");
    request.screenSlotID = reader.string("screenSlotID");
    const std::string orientationText = reader.string("orientation");
    const auto orientationValue = sceneDeviceScreenOrientationPolicyFromString(orientationText);
    if (!orientationValue) {
        throw JSONDecodingFailure(JSONDecodingFailure::Kind::dataCorrupted,
                                  reader.pathFor("orientation"),
                                  "Cannot initialize from invalid string value " + orientationText);
    }
    request.orientation = *orientationValue;
    return request;
}

JSONValue UpdateSceneDeviceScreenOrientationRequest::toJSON() const {
    JSONObject object{{"projectID", JSONValue(projectID)},
                      {"expectedRevision", jsonInteger(expectedRevision)},
                      {"requestID", JSONValue(requestID)},
                      {"author", sceneOperationAuthorToJSON(author)}};
    object.set("instanceID", JSONValue(instanceID));
    object.set("expectedDeviceID", JSONValue(expectedDeviceID));
    object.set("screenSlotID", JSONValue(screenSlotID));
    object.set("orientation", JSONValue(toString(orientation)));
    return object;
}

}  // namespace mirel::scene
