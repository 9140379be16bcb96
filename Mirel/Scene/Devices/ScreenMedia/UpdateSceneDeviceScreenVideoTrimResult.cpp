/*
 * Converts the outcome of a trim update to and from JSON, with the mutation result nested under
 * "mutation" and the stored range written only if there is one.
 */
#include "Mirel/Scene/Devices/ScreenMedia/UpdateSceneDeviceScreenVideoTrimResult.h"

#include "Mirel/Scene/JSON/JSONRecordReader.h"

namespace mirel::scene {

UpdateSceneDeviceScreenVideoTrimResult UpdateSceneDeviceScreenVideoTrimResult::fromJSON(
    const JSONValue& value, const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    // Members are set by name and trim starts out empty, so only a range that is present has to be
    // read.
    UpdateSceneDeviceScreenVideoTrimResult result;
    result.mutation =
        SceneDeviceMutationResult::fromJSON(reader.value("mutation"), reader.pathFor("mutation"));
    result.instanceID = reader.string("instanceID");
    result.expectedDeviceID = reader.string("expectedDeviceID");
    result.screenSlotID = reader.string("screenSlotID");
    result.mediaAssetID = reader.string("mediaAssetID");
    // No range is a valid outcome, not a failure: it says that the whole video plays.
    if (const JSONValue* trim = reader.optionalValue("trim")) {
        result.trim = SceneVideoTrimRange::fromJSON(*trim, reader.pathFor("trim"));
    }
    return result;
}

JSONValue UpdateSceneDeviceScreenVideoTrimResult::toJSON() const {
    JSONObject object{{"mutation", mutation.toJSON()},
                      {"instanceID", JSONValue(instanceID)},
                      {"expectedDeviceID", JSONValue(expectedDeviceID)},
                      {"screenSlotID", JSONValue(screenSlotID)},
                      {"mediaAssetID", JSONValue(mediaAssetID)}};
    // Added after the fixed keys because an initialiser list could not leave the key out.
    if (trim) {
        object.set("trim", trim->toJSON());
    }
    return object;
}

}  // namespace mirel::scene
