#include "Mirel/Workspace/Control/MirelWorkspaceControlCenter.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QObject>
#include <deque>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Mirel/AgentTool/AgentTurnQuery.h"
#include "Mirel/Scene/Common/SceneDomainFailure.h"
#include "Mirel/Scene/Project/ProjectRequestValidator.h"
#include "Mirel/Support/FileLock.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Workspace/Control/WorkspaceAgentTurnGate.h"
#include "Mirel/Workspace/Control/WorkspaceControlRequestHandling.h"
#include "TestSupport/TestSupport.h"
#include "Workspace/Control/ControlTestSupport.h"

namespace mirel::workspace {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using scene::ProjectOperationFailure;
using testing::controlRequest;
using testing::deliver;
using testing::readResponse;
using testing::spin;
using testing::waitUntil;

// An open workspace as the channel sees it. Each call is logged; it answers at once with the
// scripted outcome, or holds its completion when `holdAnswers` is set.
class FakeWorkspace : public WorkspaceControlRequestHandling {
public:
    std::string projectID = "project_control";
    bool holdAnswers = false;
    std::exception_ptr failure;
    std::vector<std::string> calls;
    std::deque<std::function<void()>> heldAnswers;
    QObject lifetime;

    std::string controlledProjectID() const override { return projectID; }

    void setPlayback(const WorkspaceControlPlaybackRequest& request,
                     Completion<WorkspaceControlPlaybackResult> done) override {
        calls.push_back(request.requestID);
        WorkspaceControlPlaybackResult result{
            request.projectID, request.requestID, 3, true, request.state, 1.25, 6};
        respond(std::move(done), result);
    }

    void navigateHistory(const WorkspaceControlHistoryStepRequest& request,
                         Completion<WorkspaceControlHistoryStepResult> done) override {
        calls.push_back(request.requestID);
        WorkspaceControlHistoryStepResult result{
            request.projectID, request.requestID, 2, true, request.direction, true, true};
        respond(std::move(done), result);
    }

    // Answers the oldest held request.
    void answerNext() {
        auto answer = std::move(heldAnswers.front());
        heldAnswers.pop_front();
        answer();
    }

private:
    template <typename Result>
    void respond(Completion<Result> done, Result result) {
        auto answer = [this, done = std::move(done), result] {
            done(failure ? support::Outcome<Result>::failure(failure)
                         : support::Outcome<Result>::success(result));
        };
        if (holdAnswers) {
            heldAnswers.push_back(std::move(answer));
        } else {
            answer();
        }
    }
};

class MirelWorkspaceControlCenterTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(locks());
        // The host of the session is running: it holds its lock for as long as it lives.
        host = support::FileLock::tryAcquireExclusive(
            locks() /
            agenttool::agentHostLockFileName("project_control", testing::kControlSession));
        ASSERT_TRUE(host);
        writeTurnFile(testing::kLiveTurn);
        center.setAgentTurnGate(std::make_shared<const WorkspaceAgentTurnGate>(locks()));
        center.registerWorkspace(workspace, workspace.lifetime);
    }

    std::optional<support::FileLock> host;
    fs::path locks() const { return temporary.path() / "library" / ".locks"; }
    fs::path controlLock() const {
        return locks() / agenttool::agentControlLockFileName("project_control");
    }
    // The host's word for the app, as it writes it for the session `session`: the live turn of
    // the project `project`, or none.
    void writeTurnFile(const std::optional<std::string>& turn,
                       const std::string& session = testing::kControlSession,
                       const std::string& project = "project_control") const {
        testing::writeText(locks() / agenttool::agentTurnMarkerFileName("project_control", session),
                           R"({"projectID":")" + project + R"(","turnID":)" +
                               (turn ? "\"" + *turn + "\"" : std::string("null")) + "}");
    }

    fs::path requests() const { return center.requestsURL(); }
    fs::path responses() const { return center.responsesURL(); }

    // Delivers the request and waits for its answer; the request file is gone by then.
    std::optional<testing::ReadResponse> exchange(const MirelAppWorkspaceControlRequest& request) {
        deliver(requests(), request);
        const fs::path file = requests() / (request.id + ".json");
        EXPECT_TRUE(waitUntil([&] { return !fs::exists(file); }));
        return readResponse(responses(), request.id);
    }

    mirel::testing::TemporaryDirectory temporary;
    FakeWorkspace workspace;
    MirelWorkspaceControlCenter center{temporary.path() / "runtime"};
};

TEST_F(MirelWorkspaceControlCenterTest, PlaybackIsAnsweredWithTheStateAndTimes) {
    const auto answer = exchange(controlRequest("play-1", "playback.set", "playing"));
    ASSERT_TRUE(answer);
    const MirelAppWorkspaceControlResponse& response = answer->response;
    EXPECT_TRUE(response.succeeded);
    EXPECT_EQ(response.id, "play-1");
    EXPECT_EQ(response.projectID, "project_control");
    EXPECT_EQ(response.requestID, "play-1");
    EXPECT_EQ(response.revision, 3);
    EXPECT_EQ(response.changed, true);
    EXPECT_EQ(response.state, "playing");
    EXPECT_EQ(response.currentTimeSeconds, 1.25);
    EXPECT_EQ(response.durationSeconds, 6);
    for (const char* absent : {"canUndo", "canRedo", "failure"}) {
        EXPECT_FALSE(answer->json.object()->contains(absent)) << absent;
    }
    EXPECT_EQ(workspace.calls, std::vector<std::string>{"play-1"});
}

TEST_F(MirelWorkspaceControlCenterTest, HistoryStepsAnswerWithTheirDirectionAndHistory) {
    const auto answer = exchange(controlRequest("undo-1", "history.navigate", "undo"));
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->response.succeeded);
    EXPECT_EQ(answer->response.state, "undo");
    EXPECT_EQ(answer->response.canUndo, true);
    EXPECT_EQ(answer->response.canRedo, true);
    EXPECT_FALSE(answer->json.object()->contains("currentTimeSeconds"));
}

TEST_F(MirelWorkspaceControlCenterTest, FailuresAreAnsweredNotExecuted) {
    const ProjectOperationFailure nothingToUndo(ProjectOperationFailure::Code::invalidOperation,
                                                "There is nothing to undo.", false, true, 5,
                                                "Make a change first.");
    struct Case {
        std::string id;
        MirelAppWorkspaceControlRequest request;
        std::exception_ptr workspaceFailure;
        ProjectOperationFailure expected;
        bool reachesWorkspace;
    };
    const std::vector<Case> cases{
        {"bad-value", controlRequest("bad-value", "playback.set", "rewinding"), nullptr,
         WorkspaceControlFailures::invalidRequest(), false},
        {"bad-step", controlRequest("bad-step", "history.navigate", "playing"), nullptr,
         WorkspaceControlFailures::invalidRequest(), false},
        {"bad-kind", controlRequest("bad-kind", "export.start", "playing"), nullptr,
         WorkspaceControlFailures::invalidRequest(), false},
        {"other-project", controlRequest("other-project", "playback.set", "paused", "project_b"),
         nullptr, WorkspaceControlFailures::workspaceUnavailable(), false},
        {"nothing-to-undo", controlRequest("nothing-to-undo", "history.navigate", "undo"),
         std::make_exception_ptr(nothingToUndo), nothingToUndo, true},
        {"reload-failed", controlRequest("reload-failed", "history.navigate", "redo"),
         std::make_exception_ptr(std::invalid_argument("The camera section cannot be read.")),
         WorkspaceControlFailures::internalFailure(), true},
        {"reload-invalid", controlRequest("reload-invalid", "history.navigate", "undo"),
         std::make_exception_ptr(scene::SceneDomainFailure(
             scene::SceneDomainFailure::Code::invalidCamera, "The camera is invalid.", false, true,
             std::nullopt, "Choose another camera.")),
         WorkspaceControlFailures::internalFailure(), true},
        {"cancelled", controlRequest("cancelled", "playback.set", "paused"),
         std::make_exception_ptr(support::OperationCancelled()),
         scene::ProjectRequestValidator::cancelledFailure(), true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.id);
        workspace.failure = test.workspaceFailure;
        workspace.calls.clear();
        const auto answer = exchange(test.request);
        ASSERT_TRUE(answer);
        EXPECT_FALSE(answer->response.succeeded);
        EXPECT_EQ(answer->response.failure, test.expected);
        EXPECT_EQ(answer->response.revision, test.expected.currentRevision);
        EXPECT_EQ(answer->response.projectID, test.request.projectID);
        EXPECT_FALSE(answer->json.object()->contains("changed"));
        EXPECT_EQ(workspace.calls.size(), test.reachesWorkspace ? 1u : 0u);
    }
}

// An undo the helper asked for while its turn was live is carried out only if the host still says
// that turn is live when the workspace comes to it: one that comes after the host wrote the
// turn's end (or that names no turn, or another session's or project's word) is refused in words
// and never reaches the workspace, so the project stays as it was.
TEST_F(MirelWorkspaceControlCenterTest, AnUndoIsCarriedOutOnlyWhileItsTurnIsLive) {
    constexpr const char* kEnded = "The agent's turn had ended before Mirel could carry out";
    const struct {
        const char* name;
        std::optional<std::string> liveTurn;  // what the host's file of the session says
        std::string fileSession;
        std::string fileProject;
        std::string requestTurn;
        const char* refusal;  // none: carried out
    } cases[] = {
        {"live", "turn_live", testing::kControlSession, "project_control", "turn_live", nullptr},
        {"ended", std::nullopt, testing::kControlSession, "project_control", "turn_live", kEnded},
        {"next turn live", "turn_next", testing::kControlSession, "project_control", "turn_live",
         kEnded},
        {"another session", "turn_live", "session_other", "project_control", "turn_live", kEnded},
        {"another project", "turn_live", testing::kControlSession, "project_other", "turn_live",
         kEnded},
        {"no turn named", "turn_live", testing::kControlSession, "project_control", "",
         "The request names no turn of the agent"},
    };
    int index = 0;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        fs::remove(locks() /
                   agenttool::agentTurnMarkerFileName("project_control", testing::kControlSession));
        writeTurnFile(test.liveTurn, test.fileSession, test.fileProject);
        auto request =
            controlRequest("undo-" + std::to_string(index++), "history.navigate", "undo");
        request.turnID = test.requestTurn;
        workspace.calls.clear();
        const auto answer = exchange(request);
        ASSERT_TRUE(answer);
        if (test.refusal == nullptr) {
            EXPECT_TRUE(answer->response.succeeded);
            EXPECT_EQ(workspace.calls, std::vector<std::string>{request.requestID});
            continue;
        }
        EXPECT_FALSE(answer->response.succeeded);
        ASSERT_TRUE(answer->response.failure);
        EXPECT_EQ(answer->response.failure->code, ProjectOperationFailure::Code::permissionDenied);
        EXPECT_TRUE(answer->response.failure->projectUnchanged);
        EXPECT_NE(answer->response.failure->message.find(test.refusal), std::string::npos)
            << answer->response.failure->message;
        EXPECT_TRUE(workspace.calls.empty());
    }

    // While the host ends a turn (it holds the control lock), nothing of it is carried out.
    writeTurnFile(testing::kLiveTurn);
    {
        const auto ending = support::FileLock::tryAcquireExclusive(controlLock());
        ASSERT_TRUE(ending);
        workspace.calls.clear();
        const auto answer = exchange(controlRequest("undo-ending", "history.navigate", "undo"));
        ASSERT_TRUE(answer && answer->response.failure);
        EXPECT_NE(answer->response.failure->message.find(kEnded), std::string::npos);
        EXPECT_TRUE(workspace.calls.empty());
    }
    // A centre with no gate carries out nothing.
    MirelWorkspaceControlCenter ungated{temporary.path() / "ungated"};
    ungated.registerWorkspace(workspace, workspace.lifetime);
    deliver(ungated.requestsURL(), controlRequest("undo-ungated", "history.navigate", "undo"));
    ASSERT_TRUE(waitUntil(
        [&] { return readResponse(ungated.responsesURL(), "undo-ungated").has_value(); }));
    EXPECT_FALSE(readResponse(ungated.responsesURL(), "undo-ungated")->response.succeeded);
    EXPECT_TRUE(workspace.calls.empty());
}

// A host that is gone (crashed, killed) no longer holds its lock: the turn its file last named
// live is not live, so a request of that turn, written or replayed later, is refused.
// A gone host's last word is not live: one that was killed left its lock file, one that ended
// removed it (after the gate read its word). Looking leaves no lock file of the gate's own.
TEST_F(MirelWorkspaceControlCenterTest, AGoneHostsLastWordIsNotLive) {
    const fs::path hostLock =
        locks() / agenttool::agentHostLockFileName("project_control", testing::kControlSession);
    host.reset();
    for (const bool lockFileWent : {false, true}) {
        SCOPED_TRACE(lockFileWent ? "its lock file went" : "its lock file stayed");
        if (lockFileWent) {
            fs::remove(hostLock);
        }
        const auto answer = exchange(controlRequest(
            lockFileWent ? "undo-ended-host" : "undo-killed-host", "history.navigate", "undo"));
        ASSERT_TRUE(answer && answer->response.failure);
        EXPECT_NE(answer->response.failure->message.find("The agent's turn had ended"),
                  std::string::npos)
            << answer->response.failure->message;
        EXPECT_EQ(fs::exists(hostLock), !lockFileWent);
    }
    EXPECT_TRUE(workspace.calls.empty());
}

// The host's word is a file of this user that no one else may write: one that another user owns,
// or that others may write, is not the host's, and names no live turn.
TEST_F(MirelWorkspaceControlCenterTest, ATurnFileAnotherUserCouldWriteIsNotTheHosts) {
    const fs::path file =
        locks() / agenttool::agentTurnMarkerFileName("project_control", testing::kControlSession);
    const struct {
        const char* name;
        bool otherOwner;
        fs::perms added;
    } cases[] = {
        {"another user's", true, fs::perms::none},
        {"writable by its group", false, fs::perms::group_write},
        {"writable by others", false, fs::perms::others_write},
    };
    int index = 0;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        writeTurnFile(testing::kLiveTurn);
        if (test.otherOwner) {
            if (::geteuid() != 0) {
                continue;  // only the superuser can give a file to another user
            }
            ASSERT_EQ(::chown(file.c_str(), ::geteuid() + 4242, ::getegid()), 0);
        }
        fs::permissions(file, test.added, fs::perm_options::add);
        workspace.calls.clear();
        const auto answer = exchange(
            controlRequest("undo-owner-" + std::to_string(index++), "history.navigate", "undo"));
        ASSERT_TRUE(answer && answer->response.failure);
        EXPECT_NE(answer->response.failure->message.find("The agent's turn had ended"),
                  std::string::npos)
            << answer->response.failure->message;
        EXPECT_TRUE(workspace.calls.empty());
        fs::remove(file);
    }
}

// An undo admitted while its turn was live holds the host's report of the turn's end (the host
// takes the control lock after it wrote "not live") until the workspace carried it out.
TEST_F(MirelWorkspaceControlCenterTest, TheTurnsEndWaitsUntilAnAdmittedUndoWasCarriedOut) {
    workspace.holdAnswers = true;
    deliver(requests(), controlRequest("undo-held", "history.navigate", "undo"));
    ASSERT_TRUE(waitUntil([&] { return workspace.calls.size() == 1; }));
    writeTurnFile(std::nullopt);  // the host ends the turn...
    EXPECT_FALSE(support::FileLock::tryAcquireExclusive(controlLock()));  // ...and waits
    workspace.answerNext();
    ASSERT_TRUE(waitUntil([&] { return readResponse(responses(), "undo-held").has_value(); }));
    EXPECT_TRUE(readResponse(responses(), "undo-held")->response.succeeded);
    EXPECT_TRUE(support::FileLock::tryAcquireExclusive(controlLock()));
}

TEST_F(MirelWorkspaceControlCenterTest, AClosedWorkspaceIsNoLongerControlled) {
    auto closing = std::make_unique<FakeWorkspace>();
    closing->projectID = "project_closing";
    center.registerWorkspace(*closing, closing->lifetime);
    closing.reset();  // gone without unregistering
    auto answer = exchange(controlRequest("gone", "playback.set", "playing", "project_closing"));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->response.failure, WorkspaceControlFailures::workspaceUnavailable());
    EXPECT_EQ(answer->response.failure->message, "The requested workspace is no longer open.");

    // With nothing registered the folder is still read, and a request for a project that has
    // just closed is answered as unavailable instead of waiting.
    center.unregister("project_control");
    EXPECT_TRUE(center.isPolling());
    auto closed = exchange(controlRequest("closed", "playback.set", "paused"));
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->response.failure, WorkspaceControlFailures::workspaceUnavailable());
    EXPECT_TRUE(workspace.calls.empty());
    center.registerWorkspace(workspace, workspace.lifetime);
    EXPECT_TRUE(exchange(controlRequest("again", "playback.set", "paused"))->response.succeeded);
}

TEST_F(MirelWorkspaceControlCenterTest, FortyRequestsAreStartedThirtyTwoAtATimeAndAnsweredOnce) {
    workspace.holdAnswers = true;
    for (int index = 0; index < 40; ++index) {
        char id[16];
        std::snprintf(id, sizeof id, "req-%02d", index);
        fs::path file = requests() / (std::string(id) + ".json");
        testing::writeText(file, testing::encoded(controlRequest(id)));
    }
    ASSERT_TRUE(waitUntil([&] { return workspace.calls.size() == 32; }));
    // Files still being answered fill every later pass; none is started twice.
    spin(400ms);
    EXPECT_EQ(workspace.calls.size(), 32u);
    EXPECT_EQ(workspace.calls.back(), "req-31");

    for (int answered = 0; answered < 8; ++answered) {
        workspace.answerNext();
    }
    ASSERT_TRUE(waitUntil([&] { return workspace.calls.size() == 40; }));
    while (!workspace.heldAnswers.empty()) {
        workspace.answerNext();
    }
    ASSERT_TRUE(waitUntil([&] { return fs::is_empty(requests()); }));
    spin(300ms);
    EXPECT_EQ(workspace.calls.size(), 40u);
    std::set<std::string> distinct(workspace.calls.begin(), workspace.calls.end());
    EXPECT_EQ(distinct.size(), 40u);
    EXPECT_EQ(std::distance(fs::directory_iterator(responses()), fs::directory_iterator()), 40);
}

TEST_F(MirelWorkspaceControlCenterTest, AHalfWrittenRequestIsNeverExecuted) {
    // The helper's temporary file (a hidden name) is not read while it is written...
    const std::string complete =
        testing::encoded(controlRequest("late", "playback.set", "playing"));
    testing::writeText(requests() / ".late.json.partial", complete.substr(0, complete.size() / 2));
    spin(300ms);
    EXPECT_TRUE(fs::exists(requests() / ".late.json.partial"));
    EXPECT_TRUE(workspace.calls.empty());
    // ...and is read once complete under its final name.
    testing::writeText(requests() / ".late.json.partial", complete);
    fs::rename(requests() / ".late.json.partial", requests() / "late.json");
    ASSERT_TRUE(waitUntil([&] { return !fs::exists(requests() / "late.json"); }));
    EXPECT_EQ(workspace.calls, std::vector<std::string>{"late"});

    // A final name holding a cut-off request is deleted unanswered and never executed.
    testing::writeText(requests() / "cut.json",
                       testing::encoded(controlRequest("cut")).substr(0, 30));
    ASSERT_TRUE(waitUntil([&] { return !fs::exists(requests() / "cut.json"); }));
    EXPECT_FALSE(readResponse(responses(), "cut"));
    EXPECT_EQ(workspace.calls, std::vector<std::string>{"late"});
}

}  // namespace
}  // namespace mirel::workspace
