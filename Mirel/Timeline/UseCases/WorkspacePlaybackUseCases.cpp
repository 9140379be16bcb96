/*
 * Turns requests into play, pause and playhead commands on an open workspace and answers with the
 * state read back afterwards. Both execute methods take the same path: check the request's own
 * fields, look for a stored receipt, check the workspace's project and revision, issue the
 * command, read the controller again and store the receipt. The lookup sits before the workspace
 * checks, so a repeat gets its old answer even when the revision has moved on. The JSON
 * conversions and the toString functions use the same texts for states and actions.
 */
#include "Mirel/Timeline/UseCases/WorkspacePlaybackUseCases.h"

#include <array>
#include <utility>

#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/Project/ProjectRequestValidator.h"
#include "Mirel/Support/OperationCancelled.h"

namespace mirel::timeline {

namespace {

using scene::JSONObject;
using scene::JSONRecordReader;
using scene::JSONValue;
using scene::ProjectOperationFailure;
using Code = ProjectOperationFailure::Code;
using Action = WorkspaceTimelineNavigationAction;

// Both actionFrom and toString read this table, so a new action needs a row here and a larger
// array size.
constexpr std::array<std::pair<Action, std::string_view>, 6> kActions{{
    {Action::jumpToStart, "jump_to_start"},
    {Action::previousKeyframe, "previous_keyframe"},
    {Action::previousFrame, "previous_frame"},
    {Action::nextFrame, "next_frame"},
    {Action::nextKeyframe, "next_keyframe"},
    {Action::jumpToEnd, "jump_to_end"},
}};

// Matches the text exactly, so "Playing" is rejected. The failure names the path of `key`, because
// the request uses "desiredState" and the result uses "state".
WorkspacePlaybackDesiredState stateFrom(const JSONRecordReader& reader, std::string_view key) {
    std::string text = reader.string(key);
    if (text == "playing")
        return WorkspacePlaybackDesiredState::playing;
    if (text == "paused")
        return WorkspacePlaybackDesiredState::paused;
    throw scene::JSONDecodingFailure(scene::JSONDecodingFailure::Kind::dataCorrupted,
                                     reader.pathFor(key), "Unknown playback state.");
}

Action actionFrom(const JSONRecordReader& reader, std::string_view key) {
    std::string text = reader.string(key);
    for (const auto& [action, raw] : kActions)
        if (raw == text)
            return action;
    throw scene::JSONDecodingFailure(scene::JSONDecodingFailure::Kind::dataCorrupted,
                                     reader.pathFor(key), "Unknown timeline navigation action.");
}

// The request checks both use cases share, in order: project, revision, request identifier.
void validateCommon(const std::string& projectID, std::int64_t revision,
                    const std::string& requestID) {
    scene::ProjectRequestValidator::validateProjectID(projectID);
    // Revision 0 is accepted; only a negative number is refused here, before the controller is
    // asked for anything.
    if (revision < 0)
        throw ProjectOperationFailure(
            Code::revisionConflict, "The selected project revision is invalid.", true, true,
            std::nullopt, "Reload the Dashboard and choose the project again.");
    scene::ProjectRequestValidator::validateRequestID(requestID);
}

struct Sentences {
    const char* reused;
    const char* otherProject;
    const char* revisionChanged;
};

// A template because the playback and navigation controllers share no base class, only the two
// document methods called here. The order decides which failure is reported: cancellation first,
// then a foreign project, then a changed revision.
template <typename Controller>
void checkWorkspace(const Controller& controller, const std::string& projectID,
                    std::int64_t expectedRevision, const Sentences& sentences,
                    std::stop_token stop) {
    if (stop.stop_requested())
        throw support::OperationCancelled();
    if (controller.documentProjectID() != projectID)
        throw ProjectOperationFailure(Code::projectNotFound, sentences.otherProject, false, true,
                                      std::nullopt, "Reopen the intended project.");
    // Read once, so the failure carries the very number that was compared: a request expecting 7
    // on a document at 8 fails and reports 8.
    std::int64_t revision = controller.documentRevision();
    if (revision != expectedRevision)
        throw ProjectOperationFailure(Code::revisionConflict, sentences.revisionChanged, true, true,
                                      revision, "Inspect the current Revision and retry.");
}

ProjectOperationFailure reusedFailure(const char* message) {
    return ProjectOperationFailure(Code::requestIDReused, message, false, true, std::nullopt,
                                   "Create a new request identifier.");
}

}  // namespace

std::string_view toString(WorkspacePlaybackDesiredState state) {
    return state == WorkspacePlaybackDesiredState::playing ? "playing" : "paused";
}

std::string_view toString(WorkspaceTimelineNavigationAction action) {
    for (const auto& [candidate, raw] : kActions)
        if (candidate == action)
            return raw;
    return "";
}

SetWorkspacePlaybackRequest SetWorkspacePlaybackRequest::fromJSON(const JSONValue& value) {
    JSONRecordReader reader(value);
    return {reader.string("projectID"), reader.int64("expectedRevision"),
            reader.string("requestID"), stateFrom(reader, "desiredState")};
}

JSONValue SetWorkspacePlaybackRequest::toJSON() const {
    JSONObject object;
    object.set("projectID", projectID);
    object.set("expectedRevision", JSONValue::integer(expectedRevision));
    object.set("requestID", requestID);
    object.set("desiredState", toString(desiredState));
    return object;
}

SetWorkspacePlaybackResult SetWorkspacePlaybackResult::fromJSON(const JSONValue& value) {
    JSONRecordReader reader(value);
    return {reader.string("projectID"),      reader.int64("revision"),
            reader.string("requestID"),      reader.boolean("changed"),
            stateFrom(reader, "state"),      reader.number("currentTimeSeconds"),
            reader.number("durationSeconds")};
}

JSONValue SetWorkspacePlaybackResult::toJSON() const {
    JSONObject object;
    object.set("projectID", projectID);
    object.set("revision", JSONValue::integer(revision));
    object.set("requestID", requestID);
    object.set("changed", changed);
    object.set("state", toString(state));
    object.set("currentTimeSeconds", currentTimeSeconds);
    object.set("durationSeconds", durationSeconds);
    return object;
}

NavigateWorkspaceTimelineRequest NavigateWorkspaceTimelineRequest::fromJSON(
    const JSONValue& value) {
    JSONRecordReader reader(value);
    return {reader.string("projectID"), reader.int64("expectedRevision"),
            reader.string("requestID"), actionFrom(reader, "action")};
}

JSONValue NavigateWorkspaceTimelineRequest::toJSON() const {
    JSONObject object;
    object.set("projectID", projectID);
    object.set("expectedRevision", JSONValue::integer(expectedRevision));
    object.set("requestID", requestID);
    object.set("action", toString(action));
    return object;
}

NavigateWorkspaceTimelineResult NavigateWorkspaceTimelineResult::fromJSON(const JSONValue& value) {
    JSONRecordReader reader(value);
    return {reader.string("projectID"), reader.int64("revision"),
            reader.string("requestID"), actionFrom(reader, "action"),
            reader.boolean("changed"),  reader.number("currentTimeSeconds")};
}

JSONValue NavigateWorkspaceTimelineResult::toJSON() const {
    JSONObject object;
    object.set("projectID", projectID);
    object.set("revision", JSONValue::integer(revision));
    object.set("requestID", requestID);
    object.set("action", toString(action));
    object.set("changed", changed);
    object.set("currentTimeSeconds", currentTimeSeconds);
    return object;
}

SetWorkspacePlaybackResult SetWorkspacePlaybackUseCase::execute(
    const SetWorkspacePlaybackRequest& request, std::stop_token stop) {
    validateCommon(request.projectID, request.expectedRevision, request.requestID);
    // Must precede checkWorkspace: a replay neither consults the controller nor sends a second
    // command. It returns the stored state, which may no longer be the current one.
    if (const auto* receipt = receipts_.find(request.requestID)) {
        // The whole request is compared, so the same identifier with "paused" instead of "playing"
        // is refused rather than answered with a result that does not belong to it.
        if (receipt->first == request)
            return receipt->second;
        throw reusedFailure("This workspace playback request identifier was reused.");
    }
    checkWorkspace(controller_, request.projectID, request.expectedRevision,
                   {nullptr, "The playback request belongs to another project.",
                    "The workspace changed before playback control."},
                   stop);
    bool wasPlaying = controller_.isPlaying();
    if (request.desiredState == WorkspacePlaybackDesiredState::paused) {
        // Pausing a paused workspace, like playing a playing one, sends no command and still
        // succeeds with `changed` false.
        if (wasPlaying)
            controller_.pause();
    } else if (!wasPlaying) {
        // Asked only when playback has to start, so a workspace already playing succeeds whatever
        // canPlay says. The throw stores no receipt, which leaves the identifier free for the
        // retry the message suggests.
        if (!controller_.canPlay())
            throw ProjectOperationFailure(Code::invalidOperation,
                                          "The current workspace cannot start playback.", true,
                                          true, std::nullopt, "Finish the current edit and retry.");
        controller_.play();
    }
    // Asked again instead of assumed, so a play() that did not take hold is reported as paused and
    // unchanged.
    bool playing = controller_.isPlaying();
    SetWorkspacePlaybackResult result{
        request.projectID,
        controller_.documentRevision(),
        request.requestID,
        wasPlaying != playing,
        playing ? WorkspacePlaybackDesiredState::playing : WorkspacePlaybackDesiredState::paused,
        controller_.currentTime(),
        controller_.documentDuration()};
    // The lookup found nothing for this identifier, so storing it does not double its entry in the
    // eviction order. Once 128 later receipts are stored this one is dropped, and a repeat then
    // runs as a new request.
    receipts_.store(request, result);
    return result;
}

NavigateWorkspaceTimelineResult NavigateWorkspaceTimelineUseCase::execute(
    const NavigateWorkspaceTimelineRequest& request, std::stop_token stop) {
    validateCommon(request.projectID, request.expectedRevision, request.requestID);
    // The same receipt rules as for playback, but in a separate store: an identifier used for
    // playback does not collide with one used here.
    if (const auto* receipt = receipts_.find(request.requestID)) {
        if (receipt->first == request)
            return receipt->second;
        throw reusedFailure("This timeline request identifier was reused.");
    }
    checkWorkspace(controller_, request.projectID, request.expectedRevision,
                   {nullptr, "The timeline request belongs to another project.",
                    "The workspace changed before timeline navigation."},
                   stop);
    double before = controller_.currentTime();
    // A refused action falls through to the result: no move is made, so the two time readings
    // agree and `changed` is false.
    if (controller_.canNavigateWorkspaceTimeline(request.action))
        controller_.navigateWorkspaceTimeline(request.action);
    double after = controller_.currentTime();
    // `changed` is an exact comparison of the two times: 2.0 to 2.5 gives true, while an accepted
    // action that leaves the playhead at 2.0 gives false.
    NavigateWorkspaceTimelineResult result{request.projectID, controller_.documentRevision(),
                                           request.requestID, request.action,
                                           before != after,   after};
    // Refused moves are stored as well, so repeating the request later still answers `changed`
    // false, even if the move has become possible.
    receipts_.store(request, result);
    return result;
}

}  // namespace mirel::timeline
