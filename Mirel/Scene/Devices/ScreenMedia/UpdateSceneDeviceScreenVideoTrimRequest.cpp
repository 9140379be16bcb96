/*
 * Converts the video trim request to and from JSON, where a missing "trim" stands for playing the
 * whole video and so carries meaning of its own.
 */
#include "Mirel/Scene/Devices/ScreenMedia/UpdateSceneDeviceScreenVideoTrimRequest.h"

#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/Project/SceneMutationRequestFields.h"

namespace mirel::scene {

UpdateSceneDeviceScreenVideoTrimRequest UpdateSceneDeviceScreenVideoTrimRequest::fromJSON(
    const JSONValue& value, const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    UpdateSceneDeviceScreenVideoTrimRequest request;
    readSceneMutationRequestFields(reader, request);
    request.instanceID = reader.string("instanceID");
    request.expectedDeviceID = reader.string("expectedDeviceID");
    request.screenSlotID = reader.string("screenSlotID");
    request.expectedMediaAssetID = reader.string("expectedMediaAssetID");
    // A null pointer leaves request.trim empty, which asks for the trim to be removed. When a
    // range is present, its failures are reported under the "trim" path.
    if (const JSONValue* trim = reader.optionalValue("trim")) {
        request.trim = SceneVideoTrimRange::fromJSON(*trim, reader.pathFor("trim"));
    }
    return request;
}

JSONValue UpdateSceneDeviceScreenVideoTrimRequest::toJSON() const {
    JSONObject object = sceneMutationRequestFieldsJSON(*this);
    object.set("instanceID", JSONValue(instanceID));
    object.set("expectedDeviceID", JSONValue(expectedDeviceID));
    object.set("screenSlotID", JSONValue(screenSlotID));
    object.set("expectedMediaAssetID", JSONValue(expectedMediaAssetID));
    // An empty trim writes no key at all, and fromJSON reads that back as an empty trim, so the
    // request survives a round trip.
    if (trim) {
        object.set("trim", trim->toJSON());
    }
    return object;
}

}  // namespace mirel::scene
