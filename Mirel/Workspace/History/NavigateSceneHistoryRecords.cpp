/*
 * Converts the request and the result of a history navigation between structs and JSON objects,
 * one key per field. Each fromJSON reads through a JSONRecordReader and the matching toJSON writes
 * the same keys, so the two must change together for a record to survive a round trip.
 */
#include "Mirel/Workspace/History/NavigateSceneHistoryRecords.h"

#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Workspace/History/SceneHistoryRecordsJSON.h"

namespace mirel::workspace {

using scene::JSONCodingPath;
using scene::jsonInteger;
using scene::JSONObject;
using scene::JSONRecordReader;
using scene::JSONValue;

NavigateSceneHistoryRequest NavigateSceneHistoryRequest::fromJSON(const JSONValue& value,
                                                                  const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    NavigateSceneHistoryRequest request;
    request.projectID = reader.string("projectID");
    request.expectedRevision = reader.int64("expectedRevision");
    request.requestID = reader.string("requestID");
    // The author is decoded by its own function, which gets the path of the key so that a failure
    // can point at the author within the whole record.
    request.author =
        scene::sceneOperationAuthorFromJSON(reader.value("author"), reader.pathFor("author"));
    request.targetEntryID = reader.string("targetEntryID");
    return request;
}

JSONValue NavigateSceneHistoryRequest::toJSON() const {
    return JSONObject{{"projectID", JSONValue(projectID)},
                      {"expectedRevision", jsonInteger(expectedRevision)},
                      {"requestID", JSONValue(requestID)},
                      {"author", scene::sceneOperationAuthorToJSON(author)},
                      {"targetEntryID", JSONValue(targetEntryID)}};
}

NavigateSceneHistoryResult NavigateSceneHistoryResult::fromJSON(const JSONValue& value,
                                                                const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    NavigateSceneHistoryResult result;
    // Fields are read one statement at a time, so with several bad fields the first in this order
    // decides the failure.
    result.projectID = reader.string("projectID");
    result.previousRevision = reader.int64("previousRevision");
    result.revision = reader.int64("revision");
    result.requestID = reader.string("requestID");
    result.changed = reader.boolean("changed");
    result.document =
        scene::SceneDocument::fromJSON(reader.value("document"), reader.pathFor("document"));
    result.history = sceneHistoryStateFromJSON(reader.value("history"), reader.pathFor("history"));
    return result;
}

JSONValue NavigateSceneHistoryResult::toJSON() const {
    // The call for the history is qualified because the member toJSON hides the namespace function
    // of the same name.
    return JSONObject{
        {"projectID", JSONValue(projectID)},    {"previousRevision", jsonInteger(previousRevision)},
        {"revision", jsonInteger(revision)},    {"requestID", JSONValue(requestID)},
        {"changed", JSONValue(changed)},        {"document", document.toJSON()},
        {"history", workspace::toJSON(history)}};
}

}  // namespace mirel::workspace
