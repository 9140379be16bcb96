/*
 * Checks the request and response records as JSON values and as rules, without touching the disk.
 * A request passes two gates: fromJSON throws when a required key is missing or has the wrong
 * type, and isWellFormed then judges the contents of a record that parsed. Responses are made by
 * one factory for each kind of outcome, and toJSON writes the keys that outcome has, so absent
 * values leave no key behind. The channel's fixed failures, which can fill the failure part of a
 * response, are pinned in full.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"
#include "Mirel/Workspace/Control/MirelAppWorkspaceControlRequest.h"
#include "Mirel/Workspace/Control/MirelAppWorkspaceControlResponse.h"
#include "Mirel/Workspace/Control/WorkspaceControlRequestHandling.h"

namespace mirel::workspace {
namespace {

using scene::JSONValue;
using scene::LosslessJSONValueCodec;
using scene::ProjectOperationFailure;

// The value must be an object, since object() is dereferenced directly. Names come out in the
// object's own order, which the expected lists below show to be alphabetical.
std::vector<std::string> keys(const JSONValue& value) {
    std::vector<std::string> names;
    for (const auto& member : *value.object()) {
        names.push_back(member.first);
    }
    return names;
}

TEST(WorkspaceControlRecordsTest, RequestsNeedAllSixKeysWithTheirTypes) {
    const MirelAppWorkspaceControlRequest request =
        MirelAppWorkspaceControlRequest::fromJSON(LosslessJSONValueCodec::decode(
            R"({"id":"r1","projectID":"project_a","requestID":"q1","kind":"playback.set",)"
            R"("expectedRevision":4,"value":"playing","note":"ignored"})"));
    // The unknown key note is dropped, and session and turnID, absent from the text, come out
    // empty rather than failing the parse.
    EXPECT_EQ(request, (MirelAppWorkspaceControlRequest{"r1", "project_a", "q1", "playback.set", 4,
                                                        "playing", "", ""}));
    EXPECT_EQ(MirelAppWorkspaceControlRequest::fromJSON(request.toJSON()), request);
    // The session and turn of the agent's call, when named, go with the request.
    const MirelAppWorkspaceControlRequest ofATurn =
        MirelAppWorkspaceControlRequest::fromJSON(LosslessJSONValueCodec::decode(
            R"({"id":"r1","projectID":"project_a","requestID":"q1","kind":"playback.set",)"
            R"("expectedRevision":4,"value":"playing","session":"s1","turnID":"t1"})"));
    EXPECT_EQ(ofATurn.session, "s1");
    EXPECT_EQ(ofATurn.turnID, "t1");
    EXPECT_EQ(MirelAppWorkspaceControlRequest::fromJSON(ofATurn.toJSON()), ofATurn);

    // Every text is valid JSON with one defect, so the throw comes from fromJSON: no
    // expectedRevision, a revision that is a string, one that is a fraction, a numeric id, and an
    // array instead of an object.
    for (const char* text : {
             R"({"id":"r1","projectID":"project_a","requestID":"q1","kind":"k","value":"v"})",
             R"({"id":"r1","projectID":"project_a","requestID":"q1","kind":"k",)"
             R"("expectedRevision":"4","value":"v"})",
             R"({"id":"r1","projectID":"project_a","requestID":"q1","kind":"k",)"
             R"("expectedRevision":4.5,"value":"v"})",
             R"({"id":1,"projectID":"project_a","requestID":"q1","kind":"k",)"
             R"("expectedRevision":4,"value":"v"})",
             R"(["not an object"])",
         }) {
        EXPECT_THROW(
            MirelAppWorkspaceControlRequest::fromJSON(LosslessJSONValueCodec::decode(text)),
            scene::JSONDecodingFailure)
            << text;
    }
}

TEST(WorkspaceControlRecordsTest, RequestRulesOfTheChannel) {
    // Sits on the edges of the rules: the id mixes letters, digits, dash, dot and underscore,
    // revision 0 is the lowest allowed, and the requestID has non-ASCII letters, which the
    // projectID may not.
    const MirelAppWorkspaceControlRequest valid{"req-1.a_b", "project_a", "自动-1", "any",
                                                0,           "undo",      "",       ""};
    EXPECT_TRUE(valid.isWellFormed());
    struct Case {
        std::string name;
        std::function<void(MirelAppWorkspaceControlRequest&)> change;
    };
    const std::vector<Case> broken{
        {"empty id", [](auto& request) { request.id.clear(); }},
        {"id with a slash", [](auto& request) { request.id = "a/b"; }},
        {"id with a space", [](auto& request) { request.id = "a b"; }},
        {"id of 161 characters", [](auto& request) { request.id = std::string(161, 'a'); }},
        {"request identifier with a colon", [](auto& request) { request.requestID = "a:b"; }},
        {"project without the prefix", [](auto& request) { request.projectID = "other_a"; }},
        {"bare project prefix", [](auto& request) { request.projectID = "project_"; }},
        {"project with dots", [](auto& request) { request.projectID = "project_a..b"; }},
        {"project with non-ASCII", [](auto& request) { request.projectID = "project_é"; }},
        {"negative revision", [](auto& request) { request.expectedRevision = -1; }},
        {"value of 33 characters", [](auto& request) { request.value = std::string(33, 'x'); }},
    };
    for (const Case& test : broken) {
        // A fresh copy for each case keeps one change from hiding behind another.
        MirelAppWorkspaceControlRequest request = valid;
        test.change(request);
        EXPECT_FALSE(request.isWellFormed()) << test.name;
    }
    // Pairs with the cases above to fix both limits exactly: an id of 160 characters passes and
    // 161 fails, a value of 32 passes and 33 fails.
    MirelAppWorkspaceControlRequest longest = valid;
    longest.id = std::string(160, 'a');
    longest.value = std::string(32, 'x');
    EXPECT_TRUE(longest.isWellFormed());
}

TEST(WorkspaceControlRecordsTest, ResponsesCarryOnlyTheKeysOfTheirOutcome) {
    const MirelAppWorkspaceControlResponse playback = MirelAppWorkspaceControlResponse::playback(
        "r1", {"project_a", "q1", 7, true, WorkspaceControlPlaybackState::playing, 1.5, 6});
    EXPECT_EQ(
        keys(playback.toJSON()),
        (std::vector<std::string>{"changed", "currentTimeSeconds", "durationSeconds", "id",
                                  "projectID", "requestID", "revision", "state", "succeeded"}));
    EXPECT_EQ(*playback.state, "playing");

    const MirelAppWorkspaceControlResponse history = MirelAppWorkspaceControlResponse::historyStep(
        "r2", {"project_a", "q2", 8, true, WorkspaceControlHistoryDirection::redo, true, false});
    EXPECT_EQ(keys(history.toJSON()),
              (std::vector<std::string>{"canRedo", "canUndo", "changed", "id", "projectID",
                                        "requestID", "revision", "state", "succeeded"}));
    // A history step reports its direction under the same state key that playback uses for its
    // state.
    EXPECT_EQ(*history.state, "redo");

    const ProjectOperationFailure conflict(ProjectOperationFailure::Code::revisionConflict,
                                           "Changed.", true, true, 9, "Reload.");
    const MirelAppWorkspaceControlResponse failed =
        MirelAppWorkspaceControlResponse::failed("r3", "project_a", "q3", conflict);
    EXPECT_EQ(keys(failed.toJSON()),
              (std::vector<std::string>{"failure", "id", "projectID", "requestID", "revision",
                                        "succeeded"}));
    // The failure's current revision, 9, also becomes the response's own, under the key where the
    // successful outcomes carry theirs.
    EXPECT_EQ(failed.revision, 9);
    const MirelAppWorkspaceControlResponse invalid = MirelAppWorkspaceControlResponse::failed(
        "r4", "project_a", "q4", WorkspaceControlFailures::invalidRequest());
    // With no current revision in the failure, the key is left out at both levels instead of being
    // written as null.
    EXPECT_FALSE(invalid.toJSON().object()->contains("revision"));
    EXPECT_FALSE(invalid.toJSON().object()->find("failure")->object()->contains("currentRevision"));

    for (const auto& response : {playback, history, failed, invalid}) {
        // Goes through encoded text, not just a JSONValue, so a fraction such as 1.5 and the
        // left-out keys must survive a full write and read.
        EXPECT_EQ(MirelAppWorkspaceControlResponse::fromJSON(LosslessJSONValueCodec::decode(
                      LosslessJSONValueCodec::encode(response.toJSON()))),
                  response);
    }
}

TEST(WorkspaceControlRecordsTest, TheChannelsOwnFailures) {
    using Code = ProjectOperationFailure::Code;
    struct Case {
        // Held by reference, so each accessor must return an object that outlives the vector.
        const ProjectOperationFailure& failure;
        Code code;
        std::string message;
        bool retryable;
        bool projectUnchanged;
        std::string suggestedAction;
    };
    // The two flags are independent: an invalid request is not retryable but left the project
    // unchanged, while an internal failure may be retried yet does not claim that the project is
    // unchanged.
    const std::vector<Case> cases{
        {WorkspaceControlFailures::invalidRequest(), Code::invalidOperation,
         "The workspace control request is invalid.", false, true,
         "Inspect the workspace and retry."},
        {WorkspaceControlFailures::workspaceUnavailable(), Code::projectNotFound,
         "The requested workspace is no longer open.", true, true,
         "Open the project workspace and retry."},
        {WorkspaceControlFailures::internalFailure(), Code::internalError,
         "Mirel could not control the current workspace.", true, false,
         "Inspect the workspace and retry."},
    };
    for (const Case& test : cases) {
        // None of the three carries a current revision, which is why the invalid response in the
        // test above has no revision key.
        EXPECT_EQ(test.failure, ProjectOperationFailure(test.code, test.message, test.retryable,
                                                        test.projectUnchanged, std::nullopt,
                                                        test.suggestedAction));
    }
}

}  // namespace
}  // namespace mirel::workspace
