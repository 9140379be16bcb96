/*
 * Translates a single undo or redo step, as request and as result, to and from JSON, with the
 * direction written as a word. One table of words serves both ways: toString looks a word up by
 * enum value, and the reverse search casts the index it finds back to the enum. Both fromJSON
 * methods read the direction through directionMember, so an unknown word fails in the same way for
 * each.
 */
#include "Mirel/Workspace/History/NavigateWorkspaceHistoryStepRecords.h"

#include <array>

#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Workspace/History/SceneHistoryRecordsJSON.h"

namespace mirel::workspace {

using scene::JSONCodingPath;
using scene::jsonInteger;
using scene::JSONObject;
using scene::JSONRecordReader;
using scene::JSONValue;

namespace {

// The order must match the enum: undo is 0 and redo is 1, and both conversions use the value as
// the index. A new direction needs its word at the same position.
constexpr std::array<std::string_view, 2> kDirectionTexts = {"undo", "redo"};

WorkspaceHistoryStepDirection directionMember(const JSONRecordReader& reader) {
    const std::string text = reader.string("direction");
    // The lookup gives nothing for an unknown word, and here that becomes a decoding failure with
    // the key's path. The match is exact, so "Undo" is refused.
    const auto direction = workspaceHistoryStepDirectionFromString(text);
    if (!direction) {
        throw scene::JSONDecodingFailure(
            scene::JSONDecodingFailure::Kind::dataCorrupted, reader.pathFor("direction"),
            "Cannot initialize WorkspaceHistoryStepDirection from invalid String value " + text);
    }
    return *direction;
}

}  // namespace

std::string_view toString(WorkspaceHistoryStepDirection direction) {
    // The view points at a string literal, so it stays valid after the call.
    return kDirectionTexts[static_cast<std::size_t>(direction)];
}

std::optional<WorkspaceHistoryStepDirection> workspaceHistoryStepDirectionFromString(
    std::string_view text) {
    for (std::size_t index = 0; index < kDirectionTexts.size(); ++index) {
        if (kDirectionTexts[index] == text) {
            // For "redo" the match is at index 1, which casts back to the second enumerator.
            return static_cast<WorkspaceHistoryStepDirection>(index);
        }
    }
    return std::nullopt;
}

NavigateWorkspaceHistoryStepRequest NavigateWorkspaceHistoryStepRequest::fromJSON(
    const JSONValue& value, const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    NavigateWorkspaceHistoryStepRequest request;
    request.projectID = reader.string("projectID");
    request.expectedRevision = reader.int64("expectedRevision");
    request.requestID = reader.string("requestID");
    request.author =
        scene::sceneOperationAuthorFromJSON(reader.value("author"), reader.pathFor("author"));
    request.direction = directionMember(reader);
    return request;
}

JSONValue NavigateWorkspaceHistoryStepRequest::toJSON() const {
    return JSONObject{{"projectID", JSONValue(projectID)},
                      {"expectedRevision", jsonInteger(expectedRevision)},
                      {"requestID", JSONValue(requestID)},
                      {"author", scene::sceneOperationAuthorToJSON(author)},
                      {"direction", JSONValue(toString(direction))}};
}

NavigateWorkspaceHistoryStepResult NavigateWorkspaceHistoryStepResult::fromJSON(
    const JSONValue& value, const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    NavigateWorkspaceHistoryStepResult result;
    result.projectID = reader.string("projectID");
    result.previousRevision = reader.int64("previousRevision");
    result.revision = reader.int64("revision");
    result.requestID = reader.string("requestID");
    result.changed = reader.boolean("changed");
    result.direction = directionMember(reader);
    result.document =
        scene::SceneDocument::fromJSON(reader.value("document"), reader.pathFor("document"));
    result.history = sceneHistoryStateFromJSON(reader.value("history"), reader.pathFor("history"));
    return result;
}

JSONValue NavigateWorkspaceHistoryStepResult::toJSON() const {
    // The history call below needs its workspace:: because inside this method plain toJSON finds
    // the member, which takes no argument.
    return JSONObject{
        {"projectID", JSONValue(projectID)}, {"previousRevision", jsonInteger(previousRevision)},
        {"revision", jsonInteger(revision)}, {"requestID", JSONValue(requestID)},
        {"changed", JSONValue(changed)},     {"direction", JSONValue(toString(direction))},
        {"document", document.toJSON()},     {"history", workspace::toJSON(history)}};
}

}  // namespace mirel::workspace
