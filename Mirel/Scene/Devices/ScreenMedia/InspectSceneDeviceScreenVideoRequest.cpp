/*
 * Converts the request to and from a JSON object, one key per field. A record reader carries the
 * caller's path, and both directions use the same six keys, so what toJSON writes fromJSON can
 * look up.
 */
#include "Mirel/Scene/Devices/ScreenMedia/InspectSceneDeviceScreenVideoRequest.h"

#include "Mirel/Scene/JSON/JSONRecordReader.h"

namespace mirel::scene {

InspectSceneDeviceScreenVideoRequest InspectSceneDeviceScreenVideoRequest::fromJSON(
    const JSONValue& value, const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    // The values fill the struct by position, so this order must follow the field declarations;
    // two swapped string fields would still compile.
    return {reader.string("projectID"),    reader.int64("expectedRevision"),
            reader.string("instanceID"),   reader.string("expectedDeviceID"),
            reader.string("screenSlotID"), reader.string("expectedMediaAssetID")};
}

JSONValue InspectSceneDeviceScreenVideoRequest::toJSON() const {
    return JSONObject{{"projectID", JSONValue(projectID)},
                      {"expectedRevision", jsonInteger(expectedRevision)},
                      {"instanceID", JSONValue(instanceID)},
                      {"expectedDeviceID", JSONValue(expectedDeviceID)},
                      {"screenSlotID", JSONValue(screenSlotID)},
                      {"expectedMediaAssetID", JSONValue(expectedMediaAssetID)}};
}

}  // namespace mirel::scene
