/*
 * Carries the camera result between a committed transaction, memory and JSON. The camera field
 * helpers cover everything except the warnings, which fromJSON and toJSON handle themselves, so a
 * result that embeds this one can place its own keys in between.
 */
#include "Mirel/Scene/Camera/UseCases/UpdateAuthoredCameraResult.h"

#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/Operations/SceneMutationTransactionResult.h"
#include "Mirel/Scene/Project/ProjectWarningsJSON.h"
#include "Mirel/Scene/Project/SceneMutationResultFields.h"

namespace mirel::scene {

void UpdateAuthoredCameraResult::readCameraFields(const JSONRecordReader& reader) {
    readSceneMutationResultFields(reader, *this);
    settings = SceneCameraSettings::fromJSON(reader.value("settings"), reader.pathFor("settings"));
}

JSONObject UpdateAuthoredCameraResult::cameraFieldsJSON() const {
    JSONObject object = sceneMutationResultFieldsJSON(*this);
    object.set("settings", settings.toJSON());
    return object;
}

// The use cases set the settings themselves after this call, from the committed document.
void UpdateAuthoredCameraResult::takeTransactionFields(
    const SceneMutationTransactionResult& transaction) {
    copySceneMutationResultFields(transaction, *this);
}

std::size_t UpdateAuthoredCameraResult::hash() const {
    // The warnings count towards the hash too, since toJSON includes them.
    return toJSON().hash();
}

UpdateAuthoredCameraResult UpdateAuthoredCameraResult::fromJSON(const JSONValue& value,
                                                                const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    UpdateAuthoredCameraResult result;
    result.readCameraFields(reader);
    result.warnings = decodeOptionalApplicationWarnings(reader);
    return result;
}

JSONValue UpdateAuthoredCameraResult::toJSON() const {
    JSONObject object = cameraFieldsJSON();
    // The key is set even for an empty list, although fromJSON also accepts its absence.
    object.set("warnings", encodeApplicationWarnings(warnings));
    return object;
}

}  // namespace mirel::scene
