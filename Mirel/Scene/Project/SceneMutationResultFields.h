#pragma once

#include <string>

#include "Mirel/Scene/Document/SceneISO8601Date.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"

namespace mirel::scene {

// The six fields every scene mutation result begins with, coded under their own names:
// "projectID", "previousRevision", "revision", "requestID", "changed" and "updatedAt", all
// required. `readRequestID` reads the request identifier, for results that also accept an older
// key for it.
inline std::string readRequestIDField(const JSONRecordReader& reader) {
    return reader.string("requestID");
}

template <class Result>
void readSceneMutationResultFields(
    const JSONRecordReader& reader, Result& result,
    std::string (*readRequestID)(const JSONRecordReader&) = readRequestIDField) {
    result.projectID = reader.string("projectID");
    result.previousRevision = reader.int64("previousRevision");
    result.revision = reader.int64("revision");
    result.requestID = readRequestID(reader);
    result.changed = reader.boolean("changed");
    result.updatedAt = readISO8601Date(reader, "updatedAt");
}

// An object holding the six fields, for the result's own fields to be added to.
template <class Result>
JSONObject sceneMutationResultFieldsJSON(const Result& result) {
    return JSONObject{{"projectID", JSONValue(result.projectID)},
                      {"previousRevision", jsonInteger(result.previousRevision)},
                      {"revision", jsonInteger(result.revision)},
                      {"requestID", JSONValue(result.requestID)},
                      {"changed", JSONValue(result.changed)},
                      {"updatedAt", iso8601DateJSON(result.updatedAt)}};
}

// Copies the six fields into `result` from a committed transaction, another result, or (with
// the request identifier given apart) a media import's commit, which calls it its operation ID.
template <class Result, class Source>
void copySceneMutationResultFields(const Source& source, const std::string& requestID,
                                   Result& result) {
    result.projectID = source.projectID;
    result.previousRevision = source.previousRevision;
    result.revision = source.revision;
    result.requestID = requestID;
    result.changed = source.changed;
    result.updatedAt = source.updatedAt;
}

template <class Result, class Source>
void copySceneMutationResultFields(const Source& source, Result& result) {
    copySceneMutationResultFields(source, source.requestID, result);
}

template <class Result, class Commit>
void copySceneImportCommitFields(const Commit& commit, Result& result) {
    copySceneMutationResultFields(commit, commit.operationID, result);
}

}  // namespace mirel::scene
