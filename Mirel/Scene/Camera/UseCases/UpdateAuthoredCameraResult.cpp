#include "Mirel/Scene/Camera/UseCases/UpdateAuthoredCameraResult.h"

#include "Mirel/Scene/Document/SceneISO8601Date.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/Operations/SceneMutationTransactionResult.h"
#include "Mirel/Scene/Project/ProjectWarningsJSON.h"

namespace mirel::scene {

std::vector<ApplicationWarning> decodeOptionalWarnings(const JSONRecordReader& reader) {
    if (reader.optionalValue("warnings") == nullptr) {
        return {};
    }
    return decodeApplicationWarnings(reader, "warnings");
}

void UpdateAuthoredCameraResult::readCameraFields(const JSONRecordReader& reader) {
    projectID = reader.string("projectID");
    previousRevision = reader.int64("previousRevision");
    revision = reader.int64("revision");
    requestID = reader.string("requestID");
    changed = reader.boolean("changed");
    updatedAt = readISO8601Date(reader, "updatedAt");
    settings = SceneCameraSettings::fromJSON(reader.value("settings"), reader.pathFor("settings"));
}

JSONObject UpdateAuthoredCameraResult::cameraFieldsJSON() const {
    return JSONObject{
        {"projectID", JSONValue(projectID)}, {"previousRevision", jsonInteger(previousRevision)},
        {"revision", jsonInteger(revision)}, {"requestID", JSONValue(requestID)},
        {"changed", JSONValue(changed)},     {"updatedAt", iso8601DateJSON(updatedAt)},
        {"settings", settings.toJSON()}};
}

void UpdateAuthoredCameraResult::takeTransactionFields(
    const SceneMutationTransactionResult& transaction) {
    projectID = transaction.projectID;
    previousRevision = transaction.previousRevision;
    revision = transaction.revision;
    requestID = transaction.requestID;
    changed = transaction.changed;
    updatedAt = transaction.updatedAt;
}

std::size_t UpdateAuthoredCameraResult::hash() const {
    return toJSON().hash();
}

UpdateAuthoredCameraResult UpdateAuthoredCameraResult::fromJSON(const JSONValue& value,
                                                                const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    UpdateAuthoredCameraResult result;
    result.readCameraFields(reader);
    result.warnings = decodeOptionalWarnings(reader);
    return result;
}

JSONValue UpdateAuthoredCameraResult::toJSON() const {
    JSONObject object = cameraFieldsJSON();
    object.set("warnings", encodeApplicationWarnings(warnings));
    return object;
}

}  // namespace mirel::scene
