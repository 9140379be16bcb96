/*
 * Reads and writes the move request as JSON: the fields shared by scene mutation requests go
 * through common helpers, and the clip, its camera and the new start are handled here.
 */
#include "Mirel/Scene/Camera/ClipEditing/MoveCameraAnimationClipRequest.h"

#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/Project/SceneMutationRequestFields.h"

namespace mirel::scene {

MoveCameraAnimationClipRequest MoveCameraAnimationClipRequest::fromJSON(
    const JSONValue& value, const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    MoveCameraAnimationClipRequest request;
    readSceneMutationRequestFields(reader, request);
    request.clipID = reader.string("clipID");
    request.targetCameraID = reader.string("targetCameraID");
    // Finiteness is checked later, by the support code's validate, before the move is committed.
    request.startTime = reader.number("startTime");
    return request;
}

JSONValue MoveCameraAnimationClipRequest::toJSON() const {
    JSONObject object = sceneMutationRequestFieldsJSON(*this);
    object.set("clipID", JSONValue(clipID));
    object.set("targetCameraID", JSONValue(targetCameraID));
    object.set("startTime", JSONValue(startTime));
    return object;
}

}  // namespace mirel::scene
