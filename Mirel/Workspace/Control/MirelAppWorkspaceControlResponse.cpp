/*
 * Builds the answer to a control request and converts it to and from JSON. An answer starts in
 * failed, playback or historyStep, and the last two share succeededResponse for their common
 * fields. Each of them fills only the optional members that fit its outcome, and toJSON writes
 * only those, so the keys present tell a reader which kind of answer it holds. fromJSON reads the
 * same keys back. The shared failures at the end are the channel's own and are normally passed to
 * failed.
 */
#include "Mirel/Workspace/Control/MirelAppWorkspaceControlResponse.h"

#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Workspace/Control/MirelAppWorkspaceControlJSONKeys.h"
#include "Mirel/Workspace/Control/WorkspaceControlRequestHandling.h"

namespace mirel::workspace {

namespace {

using scene::ProjectOperationFailure;
using Code = ProjectOperationFailure::Code;

using MirelAppWorkspaceControlJSONKeys::kIDKey;
using MirelAppWorkspaceControlJSONKeys::kProjectIDKey;
using MirelAppWorkspaceControlJSONKeys::kRequestIDKey;
// fromJSON and toJSON share these constants, so a changed spelling keeps both in step but also
// changes the written format.
constexpr std::string_view kSucceededKey = "succeeded";
constexpr std::string_view kRevisionKey = "revision";
constexpr std::string_view kChangedKey = "changed";
constexpr std::string_view kStateKey = "state";
constexpr std::string_view kCurrentTimeSecondsKey = "currentTimeSeconds";
constexpr std::string_view kDurationSecondsKey = "durationSeconds";
constexpr std::string_view kCanUndoKey = "canUndo";
constexpr std::string_view kCanRedoKey = "canRedo";
constexpr std::string_view kFailureKey = "failure";

// Tests for presence, not truth: an optional holding false or 0.0 is still written, so canUndo =
// false gives "canUndo": false, while an empty canUndo gives no key.
template <typename Value>
void setIfPresent(scene::JSONObject& object, std::string_view key,
                  const std::optional<Value>& value) {
    if (value) {
        object.set(std::string(key), scene::JSONValue(*value));
    }
}

}  // namespace

MirelAppWorkspaceControlResponse MirelAppWorkspaceControlResponse::fromJSON(
    const scene::JSONValue& value, const scene::JSONCodingPath& path) {
    const scene::JSONRecordReader reader(value, path);
    MirelAppWorkspaceControlResponse response;
    response.id = reader.string(kIDKey);
    response.projectID = reader.string(kProjectIDKey);
    response.requestID = reader.string(kRequestIDKey);
    response.succeeded = reader.boolean(kSucceededKey);
    response.revision = reader.optionalInt64(kRevisionKey);
    response.changed = reader.optionalBoolean(kChangedKey);
    response.state = reader.optionalString(kStateKey);
    response.currentTimeSeconds = reader.optionalNumber(kCurrentTimeSecondsKey);
    response.durationSeconds = reader.optionalNumber(kDurationSecondsKey);
    response.canUndo = reader.optionalBoolean(kCanUndoKey);
    response.canRedo = reader.optionalBoolean(kCanRedoKey);
    // The nested failure gets the path extended by its key, so a decoding error inside it is
    // placed within the whole response.
    if (const scene::JSONValue* failure = reader.optionalValue(kFailureKey)) {
        response.failure = ProjectOperationFailure::fromJSON(*failure, reader.pathFor(kFailureKey));
    }
    return response;
}

scene::JSONValue MirelAppWorkspaceControlResponse::toJSON() const {
    scene::JSONObject object;
    object.set(std::string(kIDKey), id);
    object.set(std::string(kProjectIDKey), projectID);
    object.set(std::string(kRequestIDKey), requestID);
    object.set(std::string(kSucceededKey), succeeded);
    // The revision is converted by scene::jsonInteger, which is why it does not go through
    // setIfPresent.
    if (revision) {
        object.set(std::string(kRevisionKey), scene::jsonInteger(*revision));
    }
    setIfPresent(object, kChangedKey, changed);
    setIfPresent(object, kStateKey, state);
    setIfPresent(object, kCurrentTimeSecondsKey, currentTimeSeconds);
    setIfPresent(object, kDurationSecondsKey, durationSeconds);
    setIfPresent(object, kCanUndoKey, canUndo);
    setIfPresent(object, kCanRedoKey, canRedo);
    if (failure) {
        object.set(std::string(kFailureKey), failure->toJSON());
    }
    return object;
}

MirelAppWorkspaceControlResponse MirelAppWorkspaceControlResponse::failed(
    std::string id, std::string projectID, std::string requestID,
    const ProjectOperationFailure& failure) {
    MirelAppWorkspaceControlResponse response;
    response.id = std::move(id);
    response.projectID = std::move(projectID);
    response.requestID = std::move(requestID);
    response.succeeded = false;
    // Repeated at the top level, so a reader finds the revision in the same place after success
    // and failure. With a failure that carries none, such as invalidRequest(), it stays empty and
    // toJSON leaves the key out.
    response.revision = failure.currentRevision;
    response.failure = failure;
    return response;
}

namespace {

// The fields every answered request shares.
MirelAppWorkspaceControlResponse succeededResponse(std::string id, const std::string& projectID,
                                                   const std::string& requestID,
                                                   std::int64_t revision, bool changed,
                                                   std::string_view state) {
    MirelAppWorkspaceControlResponse response;
    response.id = std::move(id);
    response.projectID = projectID;
    response.requestID = requestID;
    response.succeeded = true;
    response.revision = revision;
    response.changed = changed;
    // Copied into an owned string because the centre hands the response to a background task for
    // writing.
    response.state = std::string(state);
    return response;
}

}  // namespace

// The id is passed apart from the result because the centre takes it from the request; it is not
// the requestID. canUndo, canRedo and failure stay empty.
MirelAppWorkspaceControlResponse MirelAppWorkspaceControlResponse::playback(
    std::string id, const WorkspaceControlPlaybackResult& result) {
    MirelAppWorkspaceControlResponse response =
        succeededResponse(std::move(id), result.projectID, result.requestID, result.revision,
                          result.changed, toString(result.state));
    response.currentTimeSeconds = result.currentTimeSeconds;
    response.durationSeconds = result.durationSeconds;
    return response;
}

// Here state holds the direction stepped, not a playback state, and both times stay empty. An undo
// after which nothing is left to undo gives "state": "undo" with "canUndo": false.
MirelAppWorkspaceControlResponse MirelAppWorkspaceControlResponse::historyStep(
    std::string id, const WorkspaceControlHistoryStepResult& result) {
    MirelAppWorkspaceControlResponse response =
        succeededResponse(std::move(id), result.projectID, result.requestID, result.revision,
                          result.changed, toString(result.direction));
    response.canUndo = result.canUndo;
    response.canRedo = result.canRedo;
    return response;
}

namespace WorkspaceControlFailures {

// Thrown by the centre for an unknown kind or value before the workspace is called, hence
// projectUnchanged. Not retryable, since the same request would fail again. The static is built on
// first use, and the reference stays valid afterwards.
const ProjectOperationFailure& invalidRequest() {
    static const ProjectOperationFailure failure(
        Code::invalidOperation, "The workspace control request is invalid.", /*retryable=*/false,
        /*projectUnchanged=*/true, std::nullopt, "Inspect the workspace and retry.");
    return failure;
}

// Retryable, unlike invalidRequest(), because the same request can succeed once the project is
// open.
const ProjectOperationFailure& workspaceUnavailable() {
    static const ProjectOperationFailure failure(
        Code::projectNotFound, "The requested workspace is no longer open.", /*retryable=*/true,
        /*projectUnchanged=*/true, std::nullopt, "Open the project workspace and retry.");
    return failure;
}

// The centre's fallback for errors that are not project failures. These can surface after the
// workspace has begun its work, so projectUnchanged is false.
const ProjectOperationFailure& internalFailure() {
    static const ProjectOperationFailure failure(Code::internalError,
                                                 "Mirel could not control the current workspace.",
                                                 /*retryable=*/true, /*projectUnchanged=*/false,
                                                 std::nullopt, "Inspect the workspace and retry.");
    return failure;
}

}  // namespace WorkspaceControlFailures

}  // namespace mirel::workspace
