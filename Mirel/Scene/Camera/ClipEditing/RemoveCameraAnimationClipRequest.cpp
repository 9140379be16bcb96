/*
 * Reads and writes the removal request as JSON, with the shared mutation fields going through
 * common helpers and the two identifiers handled here.
 */
#include "Mirel/Scene/Camera/ClipEditing/RemoveCameraAnimationClipRequest.h"

#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/Project/SceneMutationRequestFields.h"

namespace mirel::scene {

RemoveCameraAnimationClipRequest RemoveCameraAnimationClipRequest::fromJSON(
    const JSONValue& value, const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    RemoveCameraAnimationClipRequest request;
    readSceneMutationRequestFields(reader, request);
    // Both identifiers are read because the removal payload names the camera as well as the clip.
    request.clipID = reader.string("clipID");
    request.targetCameraID = reader.string("targetCameraID");
    return request;
}

JSONValue RemoveCameraAnimationClipRequest::toJSON() const {
    JSONObject object = sceneMutationRequestFieldsJSON(*this);
    object.set("clipID", JSONValue(clipID));
    object.set("targetCameraID", JSONValue(targetCameraID));
    return object;
}

}  // namespace mirel::scene
