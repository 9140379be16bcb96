/*
 * Converts a timing change request to and from a JSON object, keeping an unset setting distinct
 * from one that is set. That difference matters because an unset setting leaves the clip's value
 * alone.
 */
#include "Mirel/Scene/Camera/ClipEditing/UpdateCameraAnimationTimingRequest.h"

#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/Project/SceneMutationRequestFields.h"

namespace mirel::scene {

UpdateCameraAnimationTimingRequest UpdateCameraAnimationTimingRequest::fromJSON(
    const JSONValue& value, const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    UpdateCameraAnimationTimingRequest request;
    readSceneMutationRequestFields(reader, request);
    request.clipID = reader.string("clipID");
    request.targetCameraID = reader.string("targetCameraID");
    // Unknown easing text is an error rather than an unset field; otherwise a misspelled preset
    // would silently mean "keep the current easing".
    if (const auto text = reader.optionalString("easing")) {
        request.easing = sceneCameraAnimationEasingPresetFromString(*text);
        if (!request.easing) {
            throw JSONDecodingFailure(JSONDecodingFailure::Kind::dataCorrupted,
                                      reader.pathFor("easing"),
                                      "Cannot initialize from invalid string value " + *text);
        }
    }
    request.durationSeconds = reader.optionalNumber("durationSeconds");
    request.jumpCut = reader.optionalBoolean("jumpCut");
    return request;
}

JSONValue UpdateCameraAnimationTimingRequest::toJSON() const {
    JSONObject object = sceneMutationRequestFieldsJSON(*this);
    object.set("clipID", JSONValue(clipID));
    object.set("targetCameraID", JSONValue(targetCameraID));
    if (easing) {
        object.set("easing", JSONValue(toString(*easing)));
    }
    if (durationSeconds) {
        object.set("durationSeconds", JSONValue(*durationSeconds));
    }
    // This tests presence, not the value, so an explicit false is still written and can turn the
    // jump cut off after a round trip.
    if (jumpCut) {
        object.set("jumpCut", JSONValue(*jumpCut));
    }
    return object;
}

}  // namespace mirel::scene
