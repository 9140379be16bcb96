/*
 * Reads and writes the rename request as JSON, with the shared mutation fields going through
 * common helpers and the clip, its camera and the new name handled here.
 */
#include "Mirel/Scene/Camera/ClipEditing/RenameCameraAnimationClipRequest.h"

#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/Project/SceneMutationRequestFields.h"

namespace mirel::scene {

RenameCameraAnimationClipRequest RenameCameraAnimationClipRequest::fromJSON(
    const JSONValue& value, const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    RenameCameraAnimationClipRequest request;
    readSceneMutationRequestFields(reader, request);
    request.clipID = reader.string("clipID");
    request.targetCameraID = reader.string("targetCameraID");
    // The name is not normalized at this point; the use case does that, so the request still holds
    // the text as sent.
    request.name = reader.string("name");
    return request;
}

JSONValue RenameCameraAnimationClipRequest::toJSON() const {
    JSONObject object = sceneMutationRequestFieldsJSON(*this);
    object.set("clipID", JSONValue(clipID));
    object.set("targetCameraID", JSONValue(targetCameraID));
    object.set("name", JSONValue(name));
    return object;
}

}  // namespace mirel::scene
