/*
 * Turns each history record into a JSON object and back through a pair of free functions that hold
 * no state. A writer builds the object in one expression; its reader wraps the value in a
 * JSONRecordReader and fetches the same keys by name. The state form nests the entry form, while
 * documents, actions, authors and dates are handed to their own converters. Readers pass the path
 * down with every nested value, so a failure deep inside can say where it lies. The two halves of
 * a pair must change together: a key added to both is then also missing from JSON written before,
 * which the reader refuses.
 */
#include "Mirel/Workspace/History/SceneHistoryRecordsJSON.h"

#include <string>

#include "Mirel/Repository/History/RestoreSceneHistoryRequest.h"
#include "Mirel/Repository/History/SceneHistoryAssetRetentionLease.h"
#include "Mirel/Repository/History/SceneHistoryRestoreCommit.h"
#include "Mirel/Scene/Document/SceneISO8601Date.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/Project/SceneOperationAuthor.h"
#include "Mirel/Workspace/History/SceneHistoryActionKind.h"

namespace mirel::workspace {

using scene::JSONArray;
using scene::JSONCodingPath;
using scene::jsonInteger;
using scene::JSONObject;
using scene::JSONRecordReader;
using scene::JSONValue;

namespace {

// The path is extended by the same key as the value, so a failure inside the document is located
// from the root of the record and not from the document's own top.
scene::SceneDocument documentMember(const JSONRecordReader& reader, std::string_view key) {
    return scene::SceneDocument::fromJSON(reader.value(key), reader.pathFor(key));
}

}  // namespace

JSONValue toJSON(const repository::SceneHistoryEntry& entry) {
    // The timestamp goes through the writer that matches readISO8601Date in the reader below;
    // changing the date form on one side alone would break the round trip.
    return JSONObject{{"id", JSONValue(entry.id)},
                      {"action", sceneHistoryActionToJSON(entry.action)},
                      {"revision", jsonInteger(entry.revision)},
                      {"timestamp", scene::iso8601DateJSON(entry.timestamp)},
                      {"isBaseline", JSONValue(entry.isBaseline)}};
}

repository::SceneHistoryEntry sceneHistoryEntryFromJSON(const JSONValue& value,
                                                        const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    // Filled field by field in a local: when a member cannot be read the exception drops the
    // half-filled entry, and the caller never receives it. The members are read in this order, so
    // with two bad ones the earlier is the one reported.
    repository::SceneHistoryEntry entry;
    entry.id = reader.string("id");
    entry.action = sceneHistoryActionFromJSON(reader.value("action"), reader.pathFor("action"));
    entry.revision = reader.int64("revision");
    entry.timestamp = scene::readISO8601Date(reader, "timestamp");
    entry.isBaseline = reader.boolean("isBaseline");
    return entry;
}

JSONValue toJSON(const repository::SceneHistoryState& state) {
    // The position in the array is the only record of the entries' order, as no index is written;
    // the reader appends in the same sequence and so restores it.
    JSONArray entries;
    for (const repository::SceneHistoryEntry& entry : state.entries) {
        entries.push_back(toJSON(entry));
    }
    return JSONObject{{"entries", JSONValue(std::move(entries))},
                      {"currentEntryID", JSONValue(state.currentEntryID)},
                      {"canUndo", JSONValue(state.canUndo)},
                      {"canRedo", JSONValue(state.canRedo)}};
}

repository::SceneHistoryState sceneHistoryStateFromJSON(const JSONValue& value,
                                                        const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    repository::SceneHistoryState state;
    const JSONArray& entries = reader.array("entries");
    JSONCodingPath entriesPath = reader.pathFor("entries");
    for (std::size_t index = 0; index < entries.size(); ++index) {
        // Each entry starts from a fresh copy of the array's path. Appending to a shared one would
        // pile the indexes up: the third entry would be reported under entries, 0, 1, 2 instead of
        // entries, 2.
        JSONCodingPath entryPath = entriesPath;
        entryPath.push_back(std::to_string(index));
        state.entries.push_back(sceneHistoryEntryFromJSON(entries[index], entryPath));
    }
    // The current entry and the two flags are taken as written; they are not worked out from the
    // entries just read.
    state.currentEntryID = reader.string("currentEntryID");
    state.canUndo = reader.boolean("canUndo");
    state.canRedo = reader.boolean("canRedo");
    return state;
}

JSONValue toJSON(const repository::RecordSceneHistoryRequest& request) {
    // The whole document is embedded, so the size of this form grows with the project.
    return JSONObject{{"requestID", JSONValue(request.requestID)},
                      {"action", sceneHistoryActionToJSON(request.action)},
                      {"document", request.document.toJSON()}};
}

repository::RecordSceneHistoryRequest recordSceneHistoryRequestFromJSON(
    const JSONValue& value, const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    repository::RecordSceneHistoryRequest request;
    request.requestID = reader.string("requestID");
    request.action = sceneHistoryActionFromJSON(reader.value("action"), reader.pathFor("action"));
    request.document = documentMember(reader, "document");
    return request;
}

JSONValue toJSON(const repository::RestoreSceneHistoryRequest& request) {
    return JSONObject{{"projectID", JSONValue(request.projectID)},
                      {"expectedRevision", jsonInteger(request.expectedRevision)},
                      {"requestID", JSONValue(request.requestID)},
                      {"author", scene::sceneOperationAuthorToJSON(request.author)},
                      {"targetDocument", request.targetDocument.toJSON()}};
}

repository::RestoreSceneHistoryRequest restoreSceneHistoryRequestFromJSON(
    const JSONValue& value, const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    repository::RestoreSceneHistoryRequest request;
    request.projectID = reader.string("projectID");
    request.expectedRevision = reader.int64("expectedRevision");
    request.requestID = reader.string("requestID");
    // The author has its own reader, which gets the extended path for the same reason as a
    // document does.
    request.author =
        scene::sceneOperationAuthorFromJSON(reader.value("author"), reader.pathFor("author"));
    request.targetDocument = documentMember(reader, "targetDocument");
    return request;
}

JSONValue toJSON(const repository::SceneHistoryRestoreCommit& commit) {
    return JSONObject{{"projectID", JSONValue(commit.projectID)},
                      {"previousRevision", jsonInteger(commit.previousRevision)},
                      {"requestID", JSONValue(commit.requestID)},
                      {"changed", JSONValue(commit.changed)},
                      {"document", commit.document.toJSON()}};
}

repository::SceneHistoryRestoreCommit sceneHistoryRestoreCommitFromJSON(
    const JSONValue& value, const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    repository::SceneHistoryRestoreCommit commit;
    commit.projectID = reader.string("projectID");
    commit.previousRevision = reader.int64("previousRevision");
    commit.requestID = reader.string("requestID");
    commit.changed = reader.boolean("changed");
    commit.document = documentMember(reader, "document");
    return commit;
}

JSONValue toJSON(const repository::SceneHistoryAssetRetentionLease& lease) {
    return JSONObject{{"projectID", JSONValue(lease.projectID)},
                      {"leaseID", JSONValue(lease.leaseID)}};
}

repository::SceneHistoryAssetRetentionLease sceneHistoryAssetRetentionLeaseFromJSON(
    const JSONValue& value, const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    // Braced initialisers run from left to right, so the project is read, and reported if bad,
    // before the lease. Both members are text: swapping them would still compile and would
    // exchange the two identifiers.
    return repository::SceneHistoryAssetRetentionLease{reader.string("projectID"),
                                                       reader.string("leaseID")};
}

}  // namespace mirel::workspace
