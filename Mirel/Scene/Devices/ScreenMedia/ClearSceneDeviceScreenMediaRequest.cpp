/*
 * Converts the request to clear a screen slot's media to and from JSON. Shared helpers handle the
 * fields common to scene mutation requests, while the four identifiers particular to this one are
 * read and written here. Both directions spell out the same keys separately, so a key changed in
 * one has to be changed in the other.
 */
#include "Mirel/Scene/Devices/ScreenMedia/ClearSceneDeviceScreenMediaRequest.h"

#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/Project/SceneMutationRequestFields.h"

namespace mirel::scene {

ClearSceneDeviceScreenMediaRequest ClearSceneDeviceScreenMediaRequest::fromJSON(
    const JSONValue& value, const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    ClearSceneDeviceScreenMediaRequest request;
    readSceneMutationRequestFields(reader, request);
    request.instanceID = reader.string("instanceID");
    request.expectedDeviceID = reader.string("expectedDeviceID");
    request.screenSlotID = reader.string("screenSlotID");
    request.expectedMediaAssetID = reader.string("expectedMediaAssetID");
    return request;
}

JSONValue ClearSceneDeviceScreenMediaRequest::toJSON() const {
    JSONObject object = sceneMutationRequestFieldsJSON(*this);
    object.set("instanceID", JSONValue(instanceID));
    object.set("expectedDeviceID", JSONValue(expectedDeviceID));
    object.set("screenSlotID", JSONValue(screenSlotID));
    object.set("expectedMediaAssetID", JSONValue(expectedMediaAssetID));
    return object;
}

}  // namespace mirel::scene
