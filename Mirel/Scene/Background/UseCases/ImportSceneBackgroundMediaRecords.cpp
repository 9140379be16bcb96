#include "Mirel/Scene/Background/UseCases/ImportSceneBackgroundMediaRecords.h"

#include "Mirel/Scene/Background/UseCases/SceneUseCaseJSON.h"
#include "Mirel/Scene/Document/SceneISO8601Date.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/MediaImport/SceneFileURL.h"
#include "Mirel/Scene/Project/ProjectWarningsJSON.h"

namespace mirel::scene {

ImportSceneBackgroundMediaRequest ImportSceneBackgroundMediaRequest::fromJSON(
    const JSONValue& value, const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    ImportSceneBackgroundMediaRequest request;
    request.projectID = reader.string("projectID");
    request.expectedRevision = reader.int64("expectedRevision");
    request.requestID = reader.string("requestID");
    request.author = sceneOperationAuthorFromJSON(reader.value("author"), reader.pathFor("author"));
    request.sourceURL = SceneFileURL::path(reader.string("sourceURL"));
    request.destination = decodeMediaDestination(reader, "destination");
    request.kind = decodeMediaKind(reader, "kind");
    request.origin = decodeMediaOrigin(reader, "origin");
    request.presentation = SceneBackgroundMediaPresentation::fromJSON(
        reader.value("presentation"), reader.pathFor("presentation"));
    if (const JSONValue* playback = reader.optionalValue("videoPlayback")) {
        request.videoPlayback =
            SceneBackgroundVideoPlayback::fromJSON(*playback, reader.pathFor("videoPlayback"));
    }
    return request;
}

JSONValue ImportSceneBackgroundMediaRequest::toJSON() const {
    JSONObject object{{"projectID", JSONValue(projectID)},
                      {"expectedRevision", jsonInteger(expectedRevision)},
                      {"requestID", JSONValue(requestID)},
                      {"author", sceneOperationAuthorToJSON(author)},
                      {"sourceURL", JSONValue(SceneFileURL::text(sourceURL))},
                      {"destination", JSONValue(std::string(toString(destination)))},
                      {"kind", JSONValue(std::string(toString(kind)))},
                      {"origin", JSONValue(std::string(toString(origin)))},
                      {"presentation", presentation.toJSON()}};
    if (videoPlayback) {
        object.set("videoPlayback", videoPlayback->toJSON());
    }
    return object;
}

ImportSceneBackgroundMediaResult ImportSceneBackgroundMediaResult::fromJSON(
    const JSONValue& value, const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    ImportSceneBackgroundMediaResult result;
    result.projectID = reader.string("projectID");
    result.previousRevision = reader.int64("previousRevision");
    result.revision = reader.int64("revision");
    result.requestID = decodeRequestIDOrOperationID(reader);
    result.changed = reader.boolean("changed");
    result.updatedAt = readISO8601Date(reader, "updatedAt");
    result.settings = SceneBackgroundMediaSettings::fromJSON(reader.value("settings"),
                                                             reader.pathFor("settings"));
    result.destination = decodeMediaDestination(reader, "destination");
    result.importedByteCount = reader.int64("importedByteCount");
    result.sha256 = reader.string("sha256");
    result.warnings = decodeOptionalApplicationWarnings(reader);
    return result;
}

JSONValue ImportSceneBackgroundMediaResult::toJSON() const {
    return JSONObject{{"projectID", JSONValue(projectID)},
                      {"previousRevision", jsonInteger(previousRevision)},
                      {"revision", jsonInteger(revision)},
                      {"requestID", JSONValue(requestID)},
                      {"changed", changed},
                      {"updatedAt", iso8601DateJSON(updatedAt)},
                      {"settings", settings.toJSON()},
                      {"destination", JSONValue(std::string(toString(destination)))},
                      {"importedByteCount", jsonInteger(importedByteCount)},
                      {"sha256", JSONValue(sha256)},
                      {"warnings", encodeApplicationWarnings(warnings)}};
}

}  // namespace mirel::scene
