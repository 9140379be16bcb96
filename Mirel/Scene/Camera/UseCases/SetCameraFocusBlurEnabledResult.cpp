/*
 * Maps the focus blur result to and from one flat JSON object, in which the camera result's fields
 * sit beside the clip identifiers. Both directions use the camera result's field helpers and treat
 * the warnings as a separate last step.
 */
#include "Mirel/Scene/Camera/UseCases/SetCameraFocusBlurEnabledResult.h"

#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/Project/ProjectWarningsJSON.h"

namespace mirel::scene {

std::size_t SetCameraFocusBlurEnabledResult::hash() const {
    return toJSON().hash();
}

SetCameraFocusBlurEnabledResult SetCameraFocusBlurEnabledResult::fromJSON(
    const JSONValue& value, const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    SetCameraFocusBlurEnabledResult result;
    result.camera.readCameraFields(reader);
    const JSONArray& clipIDs = reader.array("updatedClipIDs");
    for (std::size_t index = 0; index < clipIDs.size(); ++index) {
        // The index is added to the path so that a failure names the element: a bad third entry is
        // reported under "updatedClipIDs" at "2".
        JSONCodingPath elementPath = reader.pathFor("updatedClipIDs");
        elementPath.push_back(std::to_string(index));
        result.updatedClipIDs.push_back(decodeJSONString(clipIDs[index], elementPath));
    }
    result.camera.warnings = decodeOptionalApplicationWarnings(reader);
    return result;
}

JSONValue SetCameraFocusBlurEnabledResult::toJSON() const {
    // camera.toJSON() would already include the warnings, ahead of the clip identifiers.
    JSONObject object = camera.cameraFieldsJSON();
    JSONArray clipIDs;
    for (const std::string& clipID : updatedClipIDs) {
        clipIDs.emplace_back(clipID);
    }
    object.set("updatedClipIDs", JSONValue(std::move(clipIDs)));
    object.set("warnings", encodeApplicationWarnings(camera.warnings));
    return object;
}

}  // namespace mirel::scene
