/*
 * Converts a clip resize request to and from a JSON object. Shared helpers handle the fields
 * common to scene mutation requests, and the clip's own four fields are handled here. Reader and
 * writer must keep the same keys, or a written request no longer reads back.
 */
#include "Mirel/Scene/Camera/ClipEditing/ResizeCameraAnimationClipRequest.h"

#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/Project/SceneMutationRequestFields.h"

namespace mirel::scene {

ResizeCameraAnimationClipRequest ResizeCameraAnimationClipRequest::fromJSON(
    const JSONValue& value, const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    ResizeCameraAnimationClipRequest request;
    readSceneMutationRequestFields(reader, request);
    request.clipID = reader.string("clipID");
    request.targetCameraID = reader.string("targetCameraID");
    // The order of the two times isn't checked here, so an end before the start still decodes.
    request.startTime = reader.number("startTime");
    request.endTime = reader.number("endTime");
    return request;
}

JSONValue ResizeCameraAnimationClipRequest::toJSON() const {
    JSONObject object = sceneMutationRequestFieldsJSON(*this);
    object.set("clipID", JSONValue(clipID));
    object.set("targetCameraID", JSONValue(targetCameraID));
    object.set("startTime", JSONValue(startTime));
    object.set("endTime", JSONValue(endTime));
    return object;
}

}  // namespace mirel::scene
