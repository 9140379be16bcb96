/*
 * Converts the video volume request to and from JSON, with the shared mutation fields left to
 * common helpers and the slot, media and volume fields handled here.
 */
#include "Mirel/Scene/Devices/ScreenMedia/UpdateSceneDeviceScreenVideoAudioVolumeRequest.h"

#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/Project/SceneMutationRequestFields.h"

namespace mirel::scene {

UpdateSceneDeviceScreenVideoAudioVolumeRequest
UpdateSceneDeviceScreenVideoAudioVolumeRequest::fromJSON(const JSONValue& value,
                                                         const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    UpdateSceneDeviceScreenVideoAudioVolumeRequest request;
    readSceneMutationRequestFields(reader, request);
    request.instanceID = reader.string("instanceID");
    request.expectedDeviceID = reader.string("expectedDeviceID");
    request.screenSlotID = reader.string("screenSlotID");
    request.expectedMediaAssetID = reader.string("expectedMediaAssetID");
    // The number is taken as it comes, with no range check or rounding at this point; the use case
    // normalises it before it builds an operation.
    request.volume = reader.number("volume");
    return request;
}

JSONValue UpdateSceneDeviceScreenVideoAudioVolumeRequest::toJSON() const {
    // Starts from the shared fields so that the object holds the keys
    // readSceneMutationRequestFields looks for in fromJSON.
    JSONObject object = sceneMutationRequestFieldsJSON(*this);
    object.set("instanceID", JSONValue(instanceID));
    object.set("expectedDeviceID", JSONValue(expectedDeviceID));
    object.set("screenSlotID", JSONValue(screenSlotID));
    object.set("expectedMediaAssetID", JSONValue(expectedMediaAssetID));
    object.set("volume", JSONValue(volume));
    return object;
}

}  // namespace mirel::scene
