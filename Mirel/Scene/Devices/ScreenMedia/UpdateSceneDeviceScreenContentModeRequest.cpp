#include "Mirel/Scene/Devices/ScreenMedia/UpdateSceneDeviceScreenContentModeRequest.h"

#include "Mirel/Scene/JSON/JSONRecordReader.h"

namespace mirel::scene {

UpdateSceneDeviceScreenContentModeRequest UpdateSceneDeviceScreenContentModeRequest::fromJSON(
    const JSONValue& value, const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    UpdateSceneDeviceScreenContentModeRequest request;
    request.projectID = reader.string("projectID");
    request.expectedRevision = reader.int64("expectedRevision");
    request.requestID = reader.string("requestID");
    request.author = sceneOperationAuthorFromJSON(reader.value("author"), reader.pathFor("author"));
    request.instanceID = reader.string("instanceID");
    request.expectedDeviceID = reader.string("expectedDeviceID");
    request.screenSlotID = reader.string("screenSlotID");
    request.expectedMediaAssetID = reader.string("expectedMediaAssetID");
    const std::string contentModeText = reader.string("contentMode");
    const auto contentModeValue = sceneBackgroundMediaContentModeFromString(contentModeText);
    if (!contentModeValue) {
        throw JSONDecodingFailure(JSONDecodingFailure::Kind::dataCorrupted,
                                  reader.pathFor("contentMode"),
                                  "Cannot initialize from invalid string value " + contentModeText);
    }
    request.contentMode = *contentModeValue;
    return request;
}

JSONValue UpdateSceneDeviceScreenContentModeRequest::toJSON() const {
    JSONObject object{{"projectID", JSONValue(projectID)},
                      {"expectedRevision", jsonInteger(expectedRevision)},
                      {"requestID", JSONValue(requestID)},
                      {"author", sceneOperationAuthorToJSON(author)}};
    object.set("instanceID", JSONValue(instanceID));
    object.set("expectedDeviceID", JSONValue(expectedDeviceID));
    object.set("screenSlotID", JSONValue(screenSlotID));
    object.set("expectedMediaAssetID", JSONValue(expectedMediaAssetID));
    object.set("contentMode", JSONValue(toString(contentMode)));
    return object;
}

}  // namespace mirel::scene
