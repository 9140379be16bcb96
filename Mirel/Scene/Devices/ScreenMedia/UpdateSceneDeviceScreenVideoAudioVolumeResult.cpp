/*
 * Converts the outcome of a volume update to and from JSON, nesting the mutation result as an
 * object of its own under "mutation".
 */
#include "Mirel/Scene/Devices/ScreenMedia/UpdateSceneDeviceScreenVideoAudioVolumeResult.h"

#include "Mirel/Scene/JSON/JSONRecordReader.h"

namespace mirel::scene {

UpdateSceneDeviceScreenVideoAudioVolumeResult
UpdateSceneDeviceScreenVideoAudioVolumeResult::fromJSON(const JSONValue& value,
                                                        const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    // The braces fill the members by position, so this order must match the struct's declaration;
    // the ID strings could be swapped without a compile error. The nested path makes a failure
    // inside the mutation point below "mutation".
    return {
        SceneDeviceMutationResult::fromJSON(reader.value("mutation"), reader.pathFor("mutation")),
        reader.string("instanceID"),
        reader.string("expectedDeviceID"),
        reader.string("screenSlotID"),
        reader.string("mediaAssetID"),
        reader.number("volume")};
}

JSONValue UpdateSceneDeviceScreenVideoAudioVolumeResult::toJSON() const {
    return JSONObject{{"mutation", mutation.toJSON()},
                      {"instanceID", JSONValue(instanceID)},
                      {"expectedDeviceID", JSONValue(expectedDeviceID)},
                      {"screenSlotID", JSONValue(screenSlotID)},
                      {"mediaAssetID", JSONValue(mediaAssetID)},
                      {"volume", JSONValue(volume)}};
}

}  // namespace mirel::scene
