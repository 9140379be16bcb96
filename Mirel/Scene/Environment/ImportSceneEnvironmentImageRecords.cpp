#include "Mirel/Scene/Environment/ImportSceneEnvironmentImageRecords.h"

#include "Mirel/Scene/Background/UseCases/SceneUseCaseJSON.h"
#include "Mirel/Scene/Document/SceneISO8601Date.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/MediaImport/SceneFileURL.h"
#include "Mirel/Scene/Project/ProjectWarningsJSON.h"

namespace mirel::scene {

ImportSceneEnvironmentImageRequest ImportSceneEnvironmentImageRequest::fromJSON(
    const JSONValue& value, const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    ImportSceneEnvironmentImageRequest request;
    request.projectID = reader.string("projectID");
    request.expectedRevision = reader.int64("expectedRevision");
    request.requestID = reader.string("requestID");
    request.author = sceneOperationAuthorFromJSON(reader.value("author"), reader.pathFor("author"));
    request.sourceURL = SceneFileURL::path(reader.string("sourceURL"));
    request.presentation = SceneBackgroundMediaPresentation::fromJSON(
        reader.value("presentation"), reader.pathFor("presentation"));
    return request;
}

JSONValue ImportSceneEnvironmentImageRequest::toJSON() const {
    return JSONObject{{"projectID", JSONValue(projectID)},
                      {"expectedRevision", jsonInteger(expectedRevision)},
                      {"requestID", JSONValue(requestID)},
                      {"author", sceneOperationAuthorToJSON(author)},
                      {"sourceURL", JSONValue(SceneFileURL::text(sourceURL))},
                      {"presentation", presentation.toJSON()}};
}

ImportSceneEnvironmentImageResult ImportSceneEnvironmentImageResult::fromJSON(
    const JSONValue& value, const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    ImportSceneEnvironmentImageResult result;
    result.projectID = reader.string("projectID");
    result.previousRevision = reader.int64("previousRevision");
    result.revision = reader.int64("revision");
    result.requestID = decodeRequestIDOrOperationID(reader);
    result.changed = reader.boolean("changed");
    result.updatedAt = readISO8601Date(reader, "updatedAt");
    result.settings = SceneBackgroundMediaSettings::fromJSON(reader.value("settings"),
                                                             reader.pathFor("settings"));
    result.importedByteCount = reader.int64("importedByteCount");
    result.sha256 = reader.string("sha256");
    result.warnings = decodeOptionalApplicationWarnings(reader);
    return result;
}

JSONValue ImportSceneEnvironmentImageResult::toJSON() const {
    return JSONObject{{"projectID", JSONValue(projectID)},
                      {"previousRevision", jsonInteger(previousRevision)},
                      {"revision", jsonInteger(revision)},
                      {"requestID", JSONValue(requestID)},
                      {"changed", changed},
                      {"updatedAt", iso8601DateJSON(updatedAt)},
                      {"settings", settings.toJSON()},
                      {"importedByteCount", jsonInteger(importedByteCount)},
                      {"sha256", JSONValue(sha256)},
                      {"warnings", encodeApplicationWarnings(warnings)}};
}

}  // namespace mirel::scene
