#include "Mirel/Scene/Devices/ScreenMedia/UpdateSceneDeviceScreenVideoAudioVolumeRequest.h"

#include "Mirel/Scene/JSON/JSONRecordReader.h"

namespace mirel::scene {

UpdateSceneDeviceScreenVideoAudioVolumeRequest
UpdateSceneDeviceScreenVideoAudioVolumeRequest::fromJSON(const JSONValue& value,
                                                         const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    UpdateSceneDeviceScreenVideoAudioVolumeRequest request;
    request.projectID = reader.string("projectID");
    request.expectedRevision = reader.int64("expectedRevision");
    request.requestID = reader.string("requestID");
    request.author = sceneOperationAuthorFromJSON(reader.value("author"), reader.pathFor("author"));
    request.instanceID = reader.string("instanceID");
    request.expectedDeviceID = reader.string("expectedDeviceID");
    request.screenSlotID = reader.string("screenSlotID");
    request.expectedMediaAssetID = reader.string("expectedMediaAssetID");
    request.volume = reader.number("volume");
    return request;
}

JSONValue UpdateSceneDeviceScreenVideoAudioVolumeRequest::toJSON() const {
    JSONObject object{{"projectID", JSONValue(projectID)},
                      {"expectedRevision", jsonInteger(expectedRevision)},
                      {"requestID", JSONValue(requestID)},
                      {"author", sceneOperationAuthorToJSON(author)}};
    object.set("instanceID", JSONValue(instanceID));
    object.set("expectedDeviceID", JSONValue(expectedDeviceID));
    object.set("screenSlotID", JSONValue(screenSlotID));
    object.set("expectedMediaAssetID", JSONValue(expectedMediaAssetID));
    object.set("volume", JSONValue(volume));
    return object;
}

}  // namespace mirel::scene
