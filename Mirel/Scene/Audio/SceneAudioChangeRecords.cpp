#include "Mirel/Scene/Audio/SceneAudioChangeRecords.h"

#include "Mirel/Scene/Document/SceneISO8601Date.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/Project/ProjectWarningsJSON.h"

namespace mirel::scene {

namespace {

struct Outcome {
    std::string projectID;
    std::int64_t previousRevision = 0;
    std::int64_t revision = 0;
    std::string requestID;
    bool changed = false;
    std::chrono::system_clock::time_point updatedAt;
};

Outcome readOutcome(const JSONRecordReader& reader) {
    return {reader.string("projectID"), reader.int64("previousRevision"),
            reader.int64("revision"),   reader.string("requestID"),
            reader.boolean("changed"),  readISO8601Date(reader, "updatedAt")};
}

JSONObject outcomeJSON(const std::string& projectID, std::int64_t previousRevision,
                       std::int64_t revision, const std::string& requestID, bool changed,
                       std::chrono::system_clock::time_point updatedAt,
                       const std::vector<ApplicationWarning>& warnings) {
    return JSONObject{{"projectID", JSONValue(projectID)},
                      {"previousRevision", jsonInteger(previousRevision)},
                      {"revision", jsonInteger(revision)},
                      {"requestID", JSONValue(requestID)},
                      {"changed", changed},
                      {"updatedAt", iso8601DateJSON(updatedAt)},
                      {"warnings", encodeApplicationWarnings(warnings)}};
}

JSONObject requestJSON(const std::string& projectID, std::int64_t expectedRevision,
                       const std::string& requestID, SceneOperationAuthor author) {
    return JSONObject{{"projectID", JSONValue(projectID)},
                      {"expectedRevision", jsonInteger(expectedRevision)},
                      {"requestID", JSONValue(requestID)},
                      {"author", sceneOperationAuthorToJSON(author)}};
}

}  // namespace

UpdateSceneAudioRequest UpdateSceneAudioRequest::fromJSON(const JSONValue& value,
                                                          const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    return {reader.string("projectID"),
            reader.int64("expectedRevision"),
            reader.string("requestID"),
            sceneOperationAuthorFromJSON(reader.value("author"), reader.pathFor("author")),
            reader.number("volume"),
            reader.boolean("muted")};
}

JSONValue UpdateSceneAudioRequest::toJSON() const {
    JSONObject object = requestJSON(projectID, expectedRevision, requestID, author);
    object.set("volume", JSONValue(volume));
    object.set("muted", JSONValue(muted));
    return object;
}

UpdateSceneAudioResult UpdateSceneAudioResult::fromJSON(const JSONValue& value,
                                                        const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    const Outcome outcome = readOutcome(reader);
    return {outcome.projectID,
            outcome.previousRevision,
            outcome.revision,
            outcome.requestID,
            outcome.changed,
            outcome.updatedAt,
            SceneAudioTrack::fromJSON(reader.value("track"), reader.pathFor("track")),
            decodeApplicationWarnings(reader, "warnings")};
}

JSONValue UpdateSceneAudioResult::toJSON() const {
    JSONObject object =
        outcomeJSON(projectID, previousRevision, revision, requestID, changed, updatedAt, warnings);
    object.set("track", track.toJSON());
    return object;
}

RemoveSceneAudioRequest RemoveSceneAudioRequest::fromJSON(const JSONValue& value,
                                                          const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    return {reader.string("projectID"), reader.int64("expectedRevision"),
            reader.string("requestID"),
            sceneOperationAuthorFromJSON(reader.value("author"), reader.pathFor("author"))};
}

JSONValue RemoveSceneAudioRequest::toJSON() const {
    return requestJSON(projectID, expectedRevision, requestID, author);
}

RemoveSceneAudioResult RemoveSceneAudioResult::fromJSON(const JSONValue& value,
                                                        const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    const Outcome outcome = readOutcome(reader);
    return {outcome.projectID,
            outcome.previousRevision,
            outcome.revision,
            outcome.requestID,
            outcome.changed,
            outcome.updatedAt,
            decodeApplicationWarnings(reader, "warnings")};
}

JSONValue RemoveSceneAudioResult::toJSON() const {
    return outcomeJSON(projectID, previousRevision, revision, requestID, changed, updatedAt,
                       warnings);
}

}  // namespace mirel::scene
