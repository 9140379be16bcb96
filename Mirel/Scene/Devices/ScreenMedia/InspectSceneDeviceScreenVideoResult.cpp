/*
 * Converts the inspection result to and from JSON. Reading fills a default result field by field
 * through one record reader, and writing builds the object from the same keys. The trim is the one
 * optional part: it goes through its own type's conversion and is present in the output only when
 * the result holds one.
 */
#include "Mirel/Scene/Devices/ScreenMedia/InspectSceneDeviceScreenVideoResult.h"

#include "Mirel/Scene/JSON/JSONRecordReader.h"

namespace mirel::scene {

InspectSceneDeviceScreenVideoResult InspectSceneDeviceScreenVideoResult::fromJSON(
    const JSONValue& value, const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    InspectSceneDeviceScreenVideoResult result;
    result.projectID = reader.string("projectID");
    result.revision = reader.int64("revision");
    result.instanceID = reader.string("instanceID");
    result.expectedDeviceID = reader.string("expectedDeviceID");
    result.screenSlotID = reader.string("screenSlotID");
    result.mediaAssetID = reader.string("mediaAssetID");
    result.pixelWidth = reader.int64("pixelWidth");
    result.pixelHeight = reader.int64("pixelHeight");
    result.sourceDurationSeconds = reader.number("sourceDurationSeconds");
    result.sourceStartSeconds = reader.number("sourceStartSeconds");
    result.hasAudioTrack = reader.boolean("hasAudioTrack");
    // Without a trim value the field stays empty, which toJSON turns back into a missing key. The
    // nested reader gets the path extended with "trim", so that a failure inside the range can be
    // located from the outer document.
    if (const JSONValue* trim = reader.optionalValue("trim")) {
        result.trim = SceneVideoTrimRange::fromJSON(*trim, reader.pathFor("trim"));
    }
    // The effective range is taken as written and is neither derived from the trim nor compared
    // with it here, so whoever fills the result must keep the two consistent.
    result.effectiveSourceStartSeconds = reader.number("effectiveSourceStartSeconds");
    result.effectiveSourceEndSeconds = reader.number("effectiveSourceEndSeconds");
    return result;
}

JSONValue InspectSceneDeviceScreenVideoResult::toJSON() const {
    JSONObject object{{"projectID", JSONValue(projectID)},
                      {"revision", jsonInteger(revision)},
                      {"instanceID", JSONValue(instanceID)},
                      {"expectedDeviceID", JSONValue(expectedDeviceID)},
                      {"screenSlotID", JSONValue(screenSlotID)},
                      {"mediaAssetID", JSONValue(mediaAssetID)},
                      {"pixelWidth", jsonInteger(pixelWidth)},
                      {"pixelHeight", jsonInteger(pixelHeight)},
                      {"sourceDurationSeconds", JSONValue(sourceDurationSeconds)},
                      {"sourceStartSeconds", JSONValue(sourceStartSeconds)},
                      {"hasAudioTrack", JSONValue(hasAudioTrack)},
                      {"effectiveSourceStartSeconds", JSONValue(effectiveSourceStartSeconds)},
                      {"effectiveSourceEndSeconds", JSONValue(effectiveSourceEndSeconds)}};
    // Added after the fixed keys because an initializer list cannot leave an entry out.
    if (trim) {
        object.set("trim", trim->toJSON());
    }
    return object;
}

}  // namespace mirel::scene
