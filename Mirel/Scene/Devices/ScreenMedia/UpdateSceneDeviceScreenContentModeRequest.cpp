/*
 * Converts a content mode request to and from JSON. Shared helpers handle the fields common to
 * scene mutation requests, and the code here adds the screen slot, the expected asset and the
 * mode. The mode travels as text, so reading must map it back to a value and can fail on a string
 * of the right type.
 */
#include "Mirel/Scene/Devices/ScreenMedia/UpdateSceneDeviceScreenContentModeRequest.h"

#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/Project/SceneMutationRequestFields.h"

namespace mirel::scene {

UpdateSceneDeviceScreenContentModeRequest UpdateSceneDeviceScreenContentModeRequest::fromJSON(
    const JSONValue& value, const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    UpdateSceneDeviceScreenContentModeRequest request;
    readSceneMutationRequestFields(reader, request);
    request.instanceID = reader.string("instanceID");
    request.expectedDeviceID = reader.string("expectedDeviceID");
    request.screenSlotID = reader.string("screenSlotID");
    request.expectedMediaAssetID = reader.string("expectedMediaAssetID");
    const std::string contentModeText = reader.string("contentMode");
    // Text that names no mode is reported as corrupted data at the "contentMode" path, with the
    // text in the message, rather than replaced by a default. The struct gives this field no
    // initial value, so it must be assigned before the request is returned.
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
    // The helper's object is the base to which the screen fields are added.
    JSONObject object = sceneMutationRequestFieldsJSON(*this);
    object.set("instanceID", JSONValue(instanceID));
    object.set("expectedDeviceID", JSONValue(expectedDeviceID));
    object.set("screenSlotID", JSONValue(screenSlotID));
    object.set("expectedMediaAssetID", JSONValue(expectedMediaAssetID));
    object.set("contentMode", JSONValue(toString(contentMode)));
    return object;
}

}  // namespace mirel::scene
