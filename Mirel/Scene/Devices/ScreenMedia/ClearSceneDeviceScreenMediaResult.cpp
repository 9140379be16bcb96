/*
 * Converts the result of a clear to and from JSON, with the mutation nested as an object that has
 * its own decoder.
 */
#include "Mirel/Scene/Devices/ScreenMedia/ClearSceneDeviceScreenMediaResult.h"

#include "Mirel/Scene/JSON/JSONRecordReader.h"

namespace mirel::scene {

ClearSceneDeviceScreenMediaResult ClearSceneDeviceScreenMediaResult::fromJSON(
    const JSONValue& value, const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    // The values fill the members by position, so they have to follow the declaration order. Two
    // of the strings could change places without a compile error.
    return {
        SceneDeviceMutationResult::fromJSON(reader.value("mutation"), reader.pathFor("mutation")),
        reader.string("instanceID"), reader.string("expectedDeviceID"),
        reader.string("screenSlotID"), reader.string("clearedMediaAssetID")};
}

JSONValue ClearSceneDeviceScreenMediaResult::toJSON() const {
    return JSONObject{{"mutation", mutation.toJSON()},
                      {"instanceID", JSONValue(instanceID)},
                      {"expectedDeviceID", JSONValue(expectedDeviceID)},
                      {"screenSlotID", JSONValue(screenSlotID)},
                      {"clearedMediaAssetID", JSONValue(clearedMediaAssetID)}};
}

}  // namespace mirel::scene
