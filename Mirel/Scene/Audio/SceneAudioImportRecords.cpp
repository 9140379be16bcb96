#include "Mirel/Scene/Audio/SceneAudioImportRecords.h"

#include "Mirel/Scene/Document/SceneISO8601Date.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/MediaImport/SceneFileURL.h"
#include "Mirel/Scene/Project/ProjectWarningsJSON.h"

namespace mirel::scene {

namespace {

JSONObject requestIdentityJSON(const std::string& projectID, std::int64_t expectedRevision,
                               const std::string& requestID, SceneOperationAuthor author) {
    return JSONObject{{"projectID", JSONValue(projectID)},
                      {"expectedRevision", jsonInteger(expectedRevision)},
                      {"requestID", JSONValue(requestID)},
                      {"author", sceneOperationAuthorToJSON(author)}};
}

SceneOperationAuthor readAuthor(const JSONRecordReader& reader) {
    return sceneOperationAuthorFromJSON(reader.value("author"), reader.pathFor("author"));
}

}  // namespace

ImportSceneAudioRequest ImportSceneAudioRequest::fromJSON(const JSONValue& value,
                                                          const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    ImportSceneAudioRequest request;
    request.projectID = reader.string("projectID");
    request.expectedRevision = reader.int64("expectedRevision");
    request.requestID = reader.string("requestID");
    request.author = readAuthor(reader);
    request.sourceURL = SceneFileURL::path(reader.string("sourceURL"));
    request.displayName = reader.optionalString("displayName");
    request.volume = reader.number("volume");
    request.muted = reader.boolean("muted");
    return request;
}

JSONValue ImportSceneAudioRequest::toJSON() const {
    JSONObject object = requestIdentityJSON(projectID, expectedRevision, requestID, author);
    object.set("sourceURL", JSONValue(SceneFileURL::text(sourceURL)));
    if (displayName) {
        object.set("displayName", JSONValue(*displayName));
    }
    object.set("volume", JSONValue(volume));
    object.set("muted", JSONValue(muted));
    return object;
}

ImportSceneAudioResult ImportSceneAudioResult::fromJSON(const JSONValue& value,
                                                        const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    ImportSceneAudioResult result;
    result.projectID = reader.string("projectID");
    result.previousRevision = reader.int64("previousRevision");
    result.revision = reader.int64("revision");
    result.requestID = reader.string("requestID");
    result.changed = reader.boolean("changed");
    result.updatedAt = readISO8601Date(reader, "updatedAt");
    result.track = SceneAudioTrack::fromJSON(reader.value("track"), reader.pathFor("track"));
    result.asset = SceneAudioAssetSummary::fromJSON(reader.value("asset"), reader.pathFor("asset"));
    result.importedByteCount = reader.int64("importedByteCount");
    result.sha256 = reader.string("sha256");
    result.warnings = decodeApplicationWarnings(reader, "warnings");
    return result;
}

JSONValue ImportSceneAudioResult::toJSON() const {
    return JSONObject{{"projectID", JSONValue(projectID)},
                      {"previousRevision", jsonInteger(previousRevision)},
                      {"revision", jsonInteger(revision)},
                      {"requestID", JSONValue(requestID)},
                      {"changed", changed},
                      {"updatedAt", iso8601DateJSON(updatedAt)},
                      {"track", track.toJSON()},
                      {"asset", asset.toJSON()},
                      {"importedByteCount", jsonInteger(importedByteCount)},
                      {"sha256", JSONValue(sha256)},
                      {"warnings", encodeApplicationWarnings(warnings)}};
}

InstallBackgroundAudioRequest InstallBackgroundAudioRequest::fromJSON(const JSONValue& value,
                                                                      const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    return {reader.string("projectID"), reader.int64("expectedRevision"),
            reader.string("requestID"), readAuthor(reader),
            reader.string("audioID"),   reader.number("volume"),
            reader.boolean("muted")};
}

JSONValue InstallBackgroundAudioRequest::toJSON() const {
    JSONObject object = requestIdentityJSON(projectID, expectedRevision, requestID, author);
    object.set("audioID", JSONValue(audioID));
    object.set("volume", JSONValue(volume));
    object.set("muted", JSONValue(muted));
    return object;
}

InstallBackgroundAudioResult InstallBackgroundAudioResult::fromJSON(const JSONValue& value,
                                                                    const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    InstallBackgroundAudioResult result;
    result.projectID = reader.string("projectID");
    result.previousRevision = reader.int64("previousRevision");
    result.revision = reader.int64("revision");
    result.requestID = reader.string("requestID");
    result.changed = reader.boolean("changed");
    result.updatedAt = readISO8601Date(reader, "updatedAt");
    result.audioID = reader.string("audioID");
    result.track = SceneAudioTrack::fromJSON(reader.value("track"), reader.pathFor("track"));
    result.asset = SceneAudioAssetSummary::fromJSON(reader.value("asset"), reader.pathFor("asset"));
    result.importedByteCount = reader.int64("importedByteCount");
    result.sha256 = reader.string("sha256");
    result.warnings = decodeApplicationWarnings(reader, "warnings");
    return result;
}

JSONValue InstallBackgroundAudioResult::toJSON() const {
    return JSONObject{{"projectID", JSONValue(projectID)},
                      {"previousRevision", jsonInteger(previousRevision)},
                      {"revision", jsonInteger(revision)},
                      {"requestID", JSONValue(requestID)},
                      {"changed", changed},
                      {"updatedAt", iso8601DateJSON(updatedAt)},
                      {"audioID", JSONValue(audioID)},
                      {"track", track.toJSON()},
                      {"asset", asset.toJSON()},
                      {"importedByteCount", jsonInteger(importedByteCount)},
                      {"sha256", JSONValue(sha256)},
                      {"warnings", encodeApplicationWarnings(warnings)}};
}

}  // namespace mirel::scene
