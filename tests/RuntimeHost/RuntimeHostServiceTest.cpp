#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <thread>

#include "Mirel/Agent/Runtime/ProjectRuntimeConnector.h"
#include "Mirel/Agent/Runtime/RuntimeContractCoding.h"
#include "Mirel/Agent/Runtime/RuntimeHostTransport.h"
#include "Mirel/Repository/Library/ProjectLibraryLayout.h"
#include "Mirel/RuntimeHost/CodexAppServerEventMapper.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"
#include "Mirel/Support/ContainerDirectories.h"
#include "Mirel/Support/FileLock.h"
#include "Mirel/Support/OperationCancelled.h"
#include "RuntimeHost/RuntimeHostTestEnvironment.h"
#include "TestSupport/TestSupport.h"

namespace mirel::agent {
namespace {

using namespace std::chrono_literals;
using Code = ProjectConversationFailure::Code;
using Kind = ProjectConversationEventKind;

// Reads events until one of `kind` arrives (it is returned) or the time is up.
std::optional<ProjectConversationEvent> waitForEvent(
    ConversationEventStream& stream, Kind kind,
    std::vector<ProjectConversationEvent>* seen = nullptr,
    std::chrono::milliseconds timeout = 20s) {
    std::stop_source stop;
    std::jthread timer([&stop, timeout](std::stop_token cancelled) {
        std::mutex mutex;
        std::condition_variable_any condition;
        std::unique_lock lock(mutex);
        if (!condition.wait_for(lock, cancelled, timeout, [] { return false; })) {
            stop.request_stop();
        }
    });
    while (auto event = stream.next(stop.get_token())) {
        if (seen != nullptr) {
            seen->push_back(*event);
        }
        if (event->kind == kind) {
            return event;
        }
    }
    return std::nullopt;
}

class RuntimeHostServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        environment_.addProject("project_alpha");
        client_ = environment_.makeClient();
        connector_ = std::make_shared<ProjectRuntimeConnector>(
            "project_alpha", [this] { return environment_.bootstrap("project_alpha"); }, client_);
        stream_ = connector_->eventStream({"project_alpha"});
        connector_->connect({"project_alpha"});
    }
    void TearDown() override { connector_->shutdown(); }

    RuntimeTurnStartResult startTurn(const std::string& text) {
        std::string requestID = "request-" + text.substr(0, 5);
        std::replace(requestID.begin(), requestID.end(), ' ', '-');
        return connector_->startTurn(
            {"project_alpha", requestID, std::nullopt, text, {}, std::nullopt, std::nullopt});
    }

    testing::RuntimeHostTestEnvironment environment_;
    std::shared_ptr<MirelRuntimeHostClient> client_;
    std::shared_ptr<ProjectRuntimeConnector> connector_;
    std::shared_ptr<ConversationEventStream> stream_;
};

// A relay run by anyone but Codex's own configuration (a command inside Codex's bounds may run
// one) gets no helper unless its arguments are a helper launch the host granted: naming another
// project, another session or none, it is refused, and no helper runs for it.
TEST_F(RuntimeHostServiceTest, ARelayWithArgumentsTheHostDidNotGrantGetsNoHelper) {
    const std::string relay = testing::RuntimeHostTestEnvironment::helperExecutable().string() +
                              " relay " + environment_.socketPath().string() + ".relay";
    const std::string host = " --host-socket " + environment_.socketPath().string();
    for (const std::string& arguments :
         {" mcp serve --project project_beta --library managed-default" + host +
              " --turn-session 00000000-0000-4000-8000-000000000000",
          std::string(" mcp serve --project project_alpha --library managed-default"),
          std::string()}) {
        SCOPED_TRACE(arguments);
        const int status = std::system((relay + arguments + " </dev/null >/dev/null").c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
    }
}

TEST_F(RuntimeHostServiceTest, TurnStreamsItsEventsInSequenceOrder) {
    const auto turn = startTurn("hello");
    EXPECT_EQ(turn.threadID, "thread_1");
    EXPECT_EQ(turn.turnID, "turn_1");
    std::vector<ProjectConversationEvent> seen;
    const auto completed = waitForEvent(*stream_, Kind::turnCompleted, &seen);
    ASSERT_TRUE(completed);
    EXPECT_EQ(completed->turnState, ProjectConversationTurnState::completed);
    // Deltas of one message may reach the application coalesced, under the newest one's number.
    std::vector<Kind> kinds;
    std::string text;
    std::uint64_t previous = 0;
    for (const auto& event : seen) {
        if (kinds.empty() || kinds.back() != Kind::assistantTextDelta ||
            event.kind != Kind::assistantTextDelta) {
            kinds.push_back(event.kind);
        }
        EXPECT_GT(event.sequence, previous);
        previous = event.sequence;
        EXPECT_EQ(event.projectID, "project_alpha");
        if (event.kind == Kind::assistantTextDelta) {
            text += *event.text;
        }
    }
    EXPECT_EQ(previous, 6U);
    EXPECT_EQ(kinds, (std::vector<Kind>{Kind::runtimeConnected, Kind::turnStarted,
                                        Kind::assistantTextDelta, Kind::assistantMessageCompleted,
                                        Kind::turnCompleted}));
    EXPECT_EQ(text, "Hello there");
    EXPECT_EQ(seen[1].runtimeTurnID, "turn_1");

    // A second turn reuses the thread; a stored thread that differs is refused.
    const auto second = startTurn("again");
    EXPECT_EQ(second.threadID, "thread_1");
    ASSERT_TRUE(waitForEvent(*stream_, Kind::turnCompleted));
    try {
        connector_->startTurn({"project_alpha",
                               "request-3",
                               std::string("other_thread"),
                               "hi",
                               {},
                               std::nullopt,
                               std::nullopt});
        FAIL();
    } catch (const ProjectConversationFailure& failure) {
        EXPECT_EQ(failure.message, "The stored Codex thread does not match this connection.");
    }
}

// A line over the limit fails only its own message: a turn with a 10 MB answer completes with
// what was streamed kept and the loss noted, a 9 MB end line after a whole answer completes it,
// a 9 MB server request is refused, and the same Codex process goes on.
TEST_F(RuntimeHostServiceTest, OversizedLinesFailOnlyTheirOwnMessage) {
    startTurn("big answer");
    std::vector<ProjectConversationEvent> seen;
    const auto noted = waitForEvent(*stream_, Kind::turnCompleted, &seen, 60s);
    ASSERT_TRUE(noted);
    ASSERT_TRUE(noted->failure);
    EXPECT_EQ(noted->failure->code, Code::runtimeProtocolError);
    EXPECT_EQ(noted->turnState, ProjectConversationTurnState::completed);
    std::vector<std::string> kept;
    for (const auto& event : seen) {
        EXPECT_NE(event.kind, Kind::runtimeDisconnected);
        EXPECT_NE(event.kind, Kind::failed);
        if (event.kind == Kind::assistantMessageCompleted) {
            kept.push_back(*event.text);
        }
    }
    EXPECT_EQ(kept, std::vector<std::string>{std::string(32000, 'a')});

    // An agent message over the limit mid-turn does not end the turn, which goes on in Codex:
    // its later tool call and answer arrive, and the turn completes as Codex completed it, with
    // the loss as a note.
    const std::string bigItemTurn = startTurn("big item").turnID;
    seen.clear();
    const auto itemEnded = waitForEvent(*stream_, Kind::turnCompleted, &seen, 60s);
    ASSERT_TRUE(itemEnded);
    EXPECT_EQ(itemEnded->runtimeTurnID, bigItemTurn);
    EXPECT_EQ(itemEnded->turnState, ProjectConversationTurnState::completed);
    ASSERT_TRUE(itemEnded->failure);
    EXPECT_EQ(itemEnded->failure->message,
              "Codex sent a message larger than 8 MiB, so part of this turn is not shown.");
    EXPECT_EQ(std::count_if(seen.begin(), seen.end(),
                            [](const auto& event) { return event.kind == Kind::failed; }),
              0);
    EXPECT_EQ(seen[seen.size() - 2].text, "Moved.");  // the answer is the turn's last word
    const auto keptAt = std::find_if(seen.begin(), seen.end(), [](const auto& event) {
        return event.kind == Kind::assistantMessageCompleted && event.text == "kept";
    });
    const auto toolAt = std::find_if(seen.begin(), seen.end(), [](const auto& event) {
        return event.kind == Kind::toolCompleted;
    });
    EXPECT_LT(keptAt, toolAt);  // the lost message keeps its place before the tool call
    EXPECT_NE(toolAt, seen.end());
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](const auto& event) {
        return event.kind == Kind::assistantMessageCompleted && event.text == "Moved.";
    }));

    // Only the end line is over the limit (it repeats two 5 MB tool results): the answer came
    // whole, so the turn completes.
    startTurn("big tools");
    seen.clear();
    const auto toolsEnded = waitForEvent(*stream_, Kind::turnCompleted, &seen, 60s);
    ASSERT_TRUE(toolsEnded);
    EXPECT_EQ(toolsEnded->turnState, ProjectConversationTurnState::completed);
    EXPECT_FALSE(toolsEnded->failure);
    EXPECT_EQ(std::count_if(seen.begin(), seen.end(),
                            [](const auto& event) { return event.kind == Kind::failed; }),
              0);
    seen.clear();
    startTurn("hello");
    const auto next = waitForEvent(*stream_, Kind::turnCompleted, &seen);
    ASSERT_TRUE(next);
    EXPECT_NE(next->runtimeTurnID, bigItemTurn);
    for (const auto& event : seen) {
        EXPECT_NE(event.runtimeTurnID, bigItemTurn) << wireValue(event.kind);
    }

    startTurn("big request");
    seen.clear();
    ASSERT_TRUE(waitForEvent(*stream_, Kind::turnCompleted, &seen));
    for (const auto& event : seen) {
        EXPECT_NE(event.kind, Kind::runtimeDisconnected);
        EXPECT_NE(event.kind, Kind::approvalRequested);
    }
    std::ifstream log(environment_.answersLog());
    const std::string answers((std::istreambuf_iterator<char>(log)), {});
    EXPECT_NE(answers.find("-32600"), std::string::npos);

    EXPECT_EQ(startTurn("hello").threadID, "thread_1");
    ASSERT_TRUE(waitForEvent(*stream_, Kind::turnCompleted));
}

// After Codex retries a lost model connection, the abandoned attempt is not kept: the retried
// answer is the turn's only and last message, and the turn completes.
TEST_F(RuntimeHostServiceTest, AnAttemptCodexAbandonedForARetryIsDropped) {
    startTurn("retry");
    std::vector<ProjectConversationEvent> seen;
    const auto ended = waitForEvent(*stream_, Kind::turnCompleted, &seen);
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->turnState, ProjectConversationTurnState::completed);
    EXPECT_FALSE(ended->failure);
    std::vector<std::string> messages;
    bool warned = false;
    for (const auto& event : seen) {
        warned |= event.kind == Kind::warning && event.failure && event.failure->retryable;
        if (event.kind == Kind::assistantMessageCompleted) {
            messages.push_back(event.text.value_or(""));
            EXPECT_FALSE(event.turnState);  // none cut short
        }
    }
    EXPECT_TRUE(warned);
    EXPECT_EQ(messages, std::vector<std::string>{"Final answer."});
}

// The lines held while a message's turn/start waits are bounded by bytes too: past the bound, a
// message that joins the turn Codex still runs ends it as disconnected, with the text it
// streamed, rather than reviving it with nothing replayed.
TEST_F(RuntimeHostServiceTest, AJoinedTurnWhoseHeldLinesOverflowEndsDisconnected) {
    const auto first = startTurn("relayed flood");
    ASSERT_TRUE(waitForEvent(*stream_, Kind::turnStarted));
    const auto stopped =
        connector_->interruptTurn({"project_alpha", "stop-1", first.threadID, first.turnID});
    EXPECT_TRUE(stopped.accepted);
    ASSERT_TRUE(waitForEvent(*stream_, Kind::turnCompleted));
    const auto joined = startTurn("hello");
    EXPECT_EQ(joined.turnID, first.turnID);
    std::vector<ProjectConversationEvent> seen;
    const auto lost = waitForEvent(*stream_, Kind::runtimeDisconnected, &seen, 60s);
    ASSERT_TRUE(lost);
    EXPECT_EQ(lost->runtimeTurnID, first.turnID);
    EXPECT_EQ(lost->turnState, ProjectConversationTurnState::disconnected);
    ASSERT_TRUE(lost->failure);
    EXPECT_EQ(lost->failure->message,
              "Codex said more about the running turn than Mirel could hold, so the connection "
              "was closed.");
    const auto kept = std::find_if(seen.begin(), seen.end(), [](const auto& event) {
        return event.kind == Kind::assistantMessageCompleted;
    });
    ASSERT_NE(kept, seen.end());
    EXPECT_EQ(kept->turnState, ProjectConversationTurnState::disconnected);
    EXPECT_EQ(kept->text->substr(0, 3), "xxx");
    // The next message starts afresh.
    connector_->connect({"project_alpha"});
    startTurn("again");
    ASSERT_TRUE(waitForEvent(*stream_, Kind::turnCompleted));
}

// A host whose last client went away (a killed application) does not linger.
TEST(RuntimeHostLifetimeTest, TheHostExitsSoonAfterItsLastClient) {
    testing::RuntimeHostTestEnvironment environment;
    environment.addProject("project_alpha");
    auto options = environment.clientOptions();
    options.hostArguments = {"--idle-exit-seconds", "600"};
    auto client = std::make_shared<MirelRuntimeHostClient>(options);
    auto connector = std::make_shared<ProjectRuntimeConnector>(
        "project_alpha", [&] { return environment.bootstrap("project_alpha"); }, client);
    connector->connect({"project_alpha"});
    const int probe = connectRuntimeSocket(environment.socketPath());
    ASSERT_GE(probe, 0);
    const auto host = runtimeSocketPeer(probe);
    ::close(probe);
    ASSERT_TRUE(host);
    connector.reset();
    client.reset();
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (::kill(host->pid, 0) == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_NE(::kill(host->pid, 0), 0);
}

// A host that no client ever reaches (its launcher quit first) ends well before its idle time.
TEST(RuntimeHostLifetimeTest, AHostNoClientReachedEndsSoon) {
    testing::RuntimeHostTestEnvironment environment;
    std::filesystem::create_directories(environment.socketPath().parent_path());
    std::string executable = testing::RuntimeHostTestEnvironment::hostExecutable().string();
    std::string socketFlag = "--socket";
    std::string socket = environment.socketPath().string();
    std::string idleFlag = "--idle-exit-seconds";
    std::string idle = "600";
    char* arguments[] = {executable.data(), socketFlag.data(), socket.data(),
                         idleFlag.data(),   idle.data(),       nullptr};
    pid_t host = -1;
    ASSERT_EQ(::posix_spawn(&host, executable.c_str(), nullptr, nullptr, arguments, ::environ), 0);
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    int status = 0;
    pid_t ended = 0;
    while (ended == 0 && std::chrono::steady_clock::now() < deadline) {
        ended = ::waitpid(host, &status, WNOHANG);
        std::this_thread::sleep_for(50ms);
    }
    if (ended == 0) {
        ::kill(host, SIGKILL);
        ::waitpid(host, &status, 0);
    }
    EXPECT_EQ(ended, host);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// The fake app server's calls to the real `mirel` helper, which asks the real host whether the
// call's turn is live, against a project the helper can change.
class RuntimeHostTurnWordTest : public RuntimeHostServiceTest {
protected:
    void SetUp() override {
        RuntimeHostServiceTest::SetUp();
        std::string document = mirel::testing::readFixture("Scene/Document/minimal.json");
        const auto replace = [&](const std::string& from, const std::string& to) {
            document.replace(document.find(from), from.size(), to);
        };
        replace("\"projectID\": \"project_minimal\"", "\"projectID\": \"project_alpha\"");
        replace("\"revision\": 0", "\"revision\": 3");
        std::ofstream(projectFile(), std::ios::binary | std::ios::trunc) << document;
    }
    std::filesystem::path projectFile() const {
        return environment_.libraryFolder() / "project_alpha.mirel" / "project.json";
    }
    std::int64_t revision() const {
        std::ifstream file(projectFile(), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(file)), {});
        const auto decoded = scene::LosslessJSONValueCodec::decode(text);
        return *decoded.object()->find("revision")->int64Value();
    }
    // The result of the helper call made under `request`, once the fake app server has it.
    std::optional<scene::JSONValue> toolResult(const std::string& request) const {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        do {
            std::ifstream log(environment_.toolsLog());
            for (std::string line; std::getline(log, line);) {
                const auto entry = scene::LosslessJSONValueCodec::decode(line);
                if (*entry.object()->find("request")->string() == request) {
                    return *entry.object()->find("result");
                }
            }
            std::this_thread::sleep_for(5ms);
        } while (std::chrono::steady_clock::now() < deadline);
        return std::nullopt;
    }
    static bool refused(const scene::JSONValue& result) {
        const auto* error = result.object()->find("isError");
        const std::string text = scene::LosslessJSONValueCodec::encode(result);
        return error != nullptr && error->boolean() == true &&
               text.find(
                   "Mirel has ended this turn, so the change was not made and the project "
                   "is as it was.") != std::string::npos;
    }
    RuntimeTurnStartResult start(const std::string& requestID, const std::string& text) {
        return connector_->startTurn(
            {"project_alpha", requestID, std::nullopt, text, {}, std::nullopt, std::nullopt});
    }
    // A word that says every turn is live, written wherever a command might put one: the host's
    // old state folder, Codex's working folder, the package and the runtime folder.
    void forgeWords(const std::string& turnID) const {
        const std::string forged = R"({"live":true,"projectID":"project_alpha","turnID":")" +
                                   turnID + R"(","endedTurnIDs":[],"hostProcessID":1})";
        std::vector<std::filesystem::path> folders{
            environment_.libraryFolder() / "project_alpha.mirel", environment_.root() / "run"};
        for (const auto& entry :
             std::filesystem::recursive_directory_iterator(environment_.root())) {
            if (entry.is_directory() && (entry.path().filename() == "project_alpha" ||
                                         entry.path().filename() == "Runtime")) {
                folders.push_back(entry.path());
            }
        }
        for (const auto& folder : folders) {
            std::filesystem::create_directories(folder / "TurnState");
            for (const auto& file :
                 {folder / "turn-state.json",
                  folder / "TurnState" / (std::to_string(::getpid()) + ".json")}) {
                std::ofstream(file, std::ios::trunc) << forged;
            }
        }
    }
};

// A call of the live turn changes the project; however a turn ends (Codex completes it, Codex
// stops it, or the host ends it when Codex says it runs no such turn), a call of it made once its
// end is reported, while the next message's turn/start waits, changes nothing, whatever words lie
// in files anywhere; a call of the turn being started passes.
TEST_F(RuntimeHostTurnWordTest, OnlyTheHostsWordLetsAHelperCallChangeTheProject) {
    const auto live = start("request-live", "commit 3 live-1");
    const auto committed = toolResult("live-1");
    ASSERT_TRUE(committed);
    EXPECT_FALSE(refused(*committed)) << scene::LosslessJSONValueCodec::encode(*committed);
    EXPECT_EQ(revision(), 4);
    connector_->interruptTurn({"project_alpha", "stop-live", live.threadID, live.turnID});
    ASSERT_TRUE(waitForEvent(*stream_, Kind::turnCompleted));

    int round = 0;
    for (const char* text : {"hello", "wait", "relayed"}) {
        SCOPED_TRACE(text);
        const auto turn = start(std::string("request-") + text, text);
        if (std::string(text) != "hello") {  // a turn that runs until stopped
            connector_->interruptTurn(
                {"project_alpha", std::string("stop-") + text, turn.threadID, turn.turnID});
        }
        ASSERT_TRUE(waitForEvent(*stream_, Kind::turnCompleted));
        forgeWords(turn.turnID);
        const std::string request = "old-" + std::to_string(++round);
        start("request-" + request, "start commit old 4 " + request);
        const auto late = toolResult(request);
        ASSERT_TRUE(late);
        EXPECT_TRUE(refused(*late)) << scene::LosslessJSONValueCodec::encode(*late);
        EXPECT_EQ(revision(), 4);
        ASSERT_TRUE(waitForEvent(*stream_, Kind::turnCompleted));
    }
    start("request-new", "start commit new 4 new-1");
    const auto starting = toolResult("new-1");
    ASSERT_TRUE(starting);
    EXPECT_FALSE(refused(*starting)) << scene::LosslessJSONValueCodec::encode(*starting);
    EXPECT_EQ(revision(), 5);
}

// While the next message's turn/start waits, a call naming a turn no one started (a script left
// running by an earlier turn makes one up) changes nothing: the host cannot place it before the
// start is answered, and does not say live meanwhile.
TEST_F(RuntimeHostTurnWordTest, ACallOfATurnNoOneStartedChangesNothingWhileATurnStarts) {
    start("request-forged", "start commit forged 3 forged-1");
    const auto forged = toolResult("forged-1");
    ASSERT_TRUE(forged);
    const std::string text = scene::LosslessJSONValueCodec::encode(*forged);
    EXPECT_NE(text.find("\"isError\":true"), std::string::npos) << text;
    EXPECT_NE(text.find("\"projectUnchanged\":true"), std::string::npos) << text;
    EXPECT_EQ(revision(), 3);
}

// The host ends a turn while a helper call of it asks and commits under the project lock: nothing
// waits on the other (each round ends within the bounds), and a commit lands before the end is
// reported or not at all.
TEST_F(RuntimeHostTurnWordTest, AHelperCommitRacingTheTurnsEndLandsBeforeItOrNever) {
    int committed = 0;
    int refusedCalls = 0;
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        const std::string request = "race-" + std::to_string(round);
        // The call comes 0 to 7 ms into the turn, so it falls before, during and after the end.
        const auto turn =
            start("request-" + request, "commit " + std::to_string(revision()) + " " + request +
                                            " " + std::to_string(round % 8));
        connector_->interruptTurn({"project_alpha", "stop-" + request, turn.threadID, turn.turnID});
        ASSERT_TRUE(waitForEvent(*stream_, Kind::turnCompleted));
        const std::int64_t atTheEnd = revision();
        const auto result = toolResult(request);
        ASSERT_TRUE(result);
        ASSERT_EQ(revision(), atTheEnd) << "a commit landed after the turn's end was reported";
        (refused(*result) ? refusedCalls : committed) += 1;
    }
    std::cout << committed << " commits landed before the end, " << refusedCalls << " refused\n";
}

// A helper stalled under the project lock (this test holds the lock as such a helper would) keeps
// a stopped turn's end unreported for as long as it holds it, past any bound, while the host goes
// on answering its other calls and says what the end waits for; the end comes once the lock is
// free.
TEST_F(RuntimeHostTurnWordTest, TheEndWaitsForTheProjectLockWithoutHoldingUpTheHost) {
    const auto turn = start("request-held", "wait");
    std::optional<support::FileLock> held = support::FileLock::acquireExclusive(
        environment_.libraryFolder() / std::string(repository::ProjectLibraryLayout::kLocksFolder) /
        "project_alpha.lock");
    const auto asked = std::chrono::steady_clock::now();
    connector_->interruptTurn({"project_alpha", "stop-held", turn.threadID, turn.turnID});
    // Other calls are answered meanwhile.
    connector_->readAccount({"project_alpha", false});
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 3s);
    // The application hears what the end waits for: no helper of the turn heard "live", so
    // another program holds the project. Codex's confirmation of the stop comes first.
    const auto confirmed = waitForEvent(*stream_, Kind::warning);
    ASSERT_TRUE(confirmed);
    EXPECT_EQ(confirmed->turnEndWait, RuntimeTurnEndWait::hostReport);
    const auto waiting = waitForEvent(*stream_, Kind::warning);
    ASSERT_TRUE(waiting);
    EXPECT_EQ(waiting->turnEndWait, RuntimeTurnEndWait::projectLock);
    EXPECT_EQ(waiting->runtimeTurnID, turn.turnID);
    // Longer than any bound the host might give a helper: the end is not reported.
    EXPECT_FALSE(waitForEvent(*stream_, Kind::turnCompleted, nullptr, 7s));
    held.reset();
    ASSERT_TRUE(waitForEvent(*stream_, Kind::turnCompleted));
}

// The host writes beside the project lock which turn is live, for the app that carries out the
// helper's undo, redo and playback requests later; after a turn's end it writes "not live" and
// reports the end only once no request the app admitted is still being carried out (this test
// holds the agent control lock as the app does while it carries one out).
TEST_F(RuntimeHostTurnWordTest, TheEndWaitsForAWorkspaceRequestTheAppCarriesOut) {
    const std::filesystem::path locks =
        environment_.libraryFolder() / std::string(repository::ProjectLibraryLayout::kLocksFolder);
    const auto turnFileSays = [&](const std::string& turn) {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < deadline) {
            std::error_code error;
            for (const auto& entry : std::filesystem::directory_iterator(locks, error)) {
                if (entry.path().filename().string().starts_with("project_alpha.agent-turn-")) {
                    std::ifstream stream(entry.path());
                    const std::string text((std::istreambuf_iterator<char>(stream)),
                                           std::istreambuf_iterator<char>());
                    if (text.find("\"turnID\":" + turn) != std::string::npos) {
                        return true;
                    }
                }
            }
            std::this_thread::sleep_for(10ms);
        }
        return false;
    };
    const auto turn = start("request-control", "wait");
    ASSERT_TRUE(turnFileSays("\"" + turn.turnID + "\""));
    // The host holds its session's lock while it lives, so its word is not taken for a gone host's.
    int hostLocks = 0;
    for (const auto& entry : std::filesystem::directory_iterator(locks)) {
        if (entry.path().filename().string().starts_with("project_alpha.agent-host-")) {
            ++hostLocks;
            EXPECT_FALSE(support::FileLock::tryAcquireShared(entry.path())) << entry.path();
        }
    }
    EXPECT_EQ(hostLocks, 1);
    std::optional<support::FileLock> carryingOut =
        support::FileLock::acquireShared(locks / "project_alpha.agent-control.lock");
    connector_->interruptTurn({"project_alpha", "stop-control", turn.threadID, turn.turnID});
    ASSERT_TRUE(turnFileSays("null"));
    EXPECT_FALSE(waitForEvent(*stream_, Kind::turnCompleted, nullptr, 2s));
    carryingOut.reset();
    ASSERT_TRUE(waitForEvent(*stream_, Kind::turnCompleted));
}

// A host that does not answer the helper in time (stopped here, as a starved host is) is told as
// such, as a refusal worth retrying: the turn it holds live did not end, and nothing changed.
TEST_F(RuntimeHostTurnWordTest, AHostThatDoesNotAnswerInTimeIsToldSo) {
    const int probe = connectRuntimeSocket(environment_.socketPath());
    ASSERT_GE(probe, 0);
    const auto host = runtimeSocketPeer(probe);
    ::close(probe);
    ASSERT_TRUE(host);
    // The helper runs before the host stops (the host starts it for Codex): a call of no turn.
    start("request-warm", "start commit forged 3 warm");
    ASSERT_TRUE(toolResult("warm"));
    ASSERT_TRUE(waitForEvent(*stream_, Kind::turnCompleted));
    start("request-stalled", "commit 3 stalled 200");  // the call comes 200 ms into the turn
    ::kill(host->pid, SIGSTOP);
    const auto result = toolResult("stalled");
    ::kill(host->pid, SIGCONT);
    ASSERT_TRUE(result);
    const std::string text = scene::LosslessJSONValueCodec::encode(*result);
    EXPECT_NE(text.find("Mirel did not answer in time; nothing was changed."), std::string::npos)
        << text;
    EXPECT_NE(text.find("\"retryable\":true"), std::string::npos) << text;
    EXPECT_FALSE(refused(*result)) << text;  // not told the turn ended
    EXPECT_EQ(revision(), 3);
}

// The processes that run `executable` (resolved) whose parent is `parent` (`childOf`) or is not,
// and whose command line names `argument` (other tests' processes running beside this one do not).
std::vector<pid_t> processesRunning(const std::filesystem::path& executable, pid_t parent,
                                    bool childOf, const std::string& argument) {
    std::vector<pid_t> found;
    std::error_code error;
    const auto wanted = std::filesystem::canonical(executable, error);
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::ifstream stat(entry.path() / "stat");
        const std::string text((std::istreambuf_iterator<char>(stat)), {});
        const auto close = text.rfind(')');
        if (close == std::string::npos) {
            continue;
        }
        char state = 0;
        pid_t parentPID = 0;
        if (std::sscanf(text.c_str() + close + 2, "%c %d", &state, &parentPID) != 2 ||
            (parentPID == parent) != childOf || state == 'Z') {
            continue;
        }
        std::error_code unreadable;
        if (std::filesystem::read_symlink(entry.path() / "exe", unreadable) != wanted) {
            continue;
        }
        std::ifstream commandLine(entry.path() / "cmdline");
        const std::string arguments((std::istreambuf_iterator<char>(commandLine)), {});
        if (arguments.find(argument) != std::string::npos) {
            found.push_back(std::stoi(name));
        }
    }
    return found;
}

// What ends the helper the host started for Codex, outside Codex's bounds: the host killed, or the
// relay it stands for killed (as when Codex and its namespace end mid-turn). Nothing it started
// outside runs on without them.
class RuntimeHostHelperEndTest : public RuntimeHostTurnWordTest,
                                 public ::testing::WithParamInterface<bool> {};

TEST_P(RuntimeHostHelperEndTest, AHelperTheHostStartedEndsWithTheHostOrItsRelay) {
    const bool killHost = GetParam();
    const int probe = connectRuntimeSocket(environment_.socketPath());
    ASSERT_GE(probe, 0);
    const auto host = runtimeSocketPeer(probe);
    ::close(probe);
    ASSERT_TRUE(host);
    start("request-warm", "start commit forged 3 warm");
    ASSERT_TRUE(toolResult("warm"));
    ASSERT_TRUE(waitForEvent(*stream_, Kind::turnCompleted));
    const auto helperExecutable = testing::RuntimeHostTestEnvironment::helperExecutable();
    const std::string socket = environment_.socketPath().string();
    const auto helpers = processesRunning(helperExecutable, host->pid, true, "");
    ASSERT_EQ(helpers.size(), 1U);
    const auto relays = processesRunning(helperExecutable, host->pid, false, socket);
    ASSERT_EQ(relays.size(), 1U);
    const int helper = static_cast<int>(::syscall(SYS_pidfd_open, helpers.front(), 0));
    ASSERT_GE(helper, 0);
    ::kill(killHost ? host->pid : relays.front(), SIGKILL);
    pollfd ended{helper, POLLIN, 0};
    EXPECT_EQ(::poll(&ended, 1, 10000), 1) << "the helper outlived what it stood for";
    ::kill(helpers.front(), SIGKILL);
    ::close(helper);
}

INSTANTIATE_TEST_SUITE_P(KilledHostOrRelay, RuntimeHostHelperEndTest, ::testing::Bool());

// Stopping a turn ends the detached job Codex started for it, and everything that job started,
// before the turn's end is passed on: nothing holds the lock the job took (each process it starts
// inherits it), and its late write never comes; a job's own children are ended with it, and so
// is a job that starts processes as fast as it can while the turn ends.
TEST_F(RuntimeHostServiceTest, StoppingATurnEndsTheDetachedJobItStarted) {
    const struct {
        const char* name;
        const char* script;
    } jobs[] = {
        {"sleeping", "touch \"$1/started\"; sleep 60; touch \"$1/late\"\n"},
        {"with a child", "touch \"$1/started\"; sleep 60 & wait; touch \"$1/late\"\n"},
        {"starting processes",
         "touch \"$1/started\"; i=0; while [ $i -lt 400 ]; do sleep 60 & i=$((i+1)); done; "
         "wait; touch \"$1/late\"\n"},
    };
    for (const auto& entry : jobs) {
        SCOPED_TRACE(entry.name);
        const std::filesystem::path job = environment_.root() / "job" / entry.name;
        std::filesystem::create_directories(job);
        std::ofstream(job / "job.sh") << entry.script;
        const auto turn = startTurn("detach " + job.string());
        ASSERT_TRUE(waitForEvent(*stream_, Kind::turnStarted));
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (!std::filesystem::exists(job / "started") &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(5ms);
        }
        ASSERT_TRUE(std::filesystem::exists(job / "started"));
        EXPECT_TRUE(
            connector_->interruptTurn({"project_alpha", "stop-detach", turn.threadID, turn.turnID})
                .accepted);
        std::vector<ProjectConversationEvent> seen;
        const auto ended = waitForEvent(*stream_, Kind::turnCompleted, &seen);
        ASSERT_TRUE(ended);
        EXPECT_EQ(ended->turnState, ProjectConversationTurnState::cancelled);
        // Codex's confirmation of the stop reached the application ahead of the end.
        EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [&](const auto& event) {
            return event.kind == Kind::warning && event.runtimeTurnID == turn.turnID &&
                   event.turnEndWait == RuntimeTurnEndWait::hostReport;
        }));
        const int held = ::open((job / "held").c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(held, 0);
        EXPECT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0) << "the job outlived its turn";
        ::close(held);
        EXPECT_FALSE(std::filesystem::exists(job / "late"));
    }
}

// Closing the session (as the application does when it can no longer follow a turn, or quits)
// ends the detached job the running turn started, and everything that job started, by the time
// the close is answered.
TEST_F(RuntimeHostServiceTest, ClosingTheSessionEndsTheDetachedJobItsTurnStarted) {
    const std::filesystem::path job = environment_.root() / "job";
    std::filesystem::create_directories(job);
    std::ofstream(job / "job.sh") << "touch \"$1/started\"; sleep 60 & wait; touch \"$1/late\"\n";
    startTurn("detach " + job.string());
    ASSERT_TRUE(waitForEvent(*stream_, Kind::turnStarted));
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!std::filesystem::exists(job / "started") &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_TRUE(std::filesystem::exists(job / "started"));
    connector_->shutdown();
    const int held = ::open((job / "held").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    EXPECT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0) << "the job outlived its session";
    ::close(held);
    EXPECT_FALSE(std::filesystem::exists(job / "late"));
}

TEST_F(RuntimeHostServiceTest, ApprovalIsAnsweredOnTheWire) {
    startTurn("approve");
    const auto requested = waitForEvent(*stream_, Kind::approvalRequested);
    ASSERT_TRUE(requested && requested->approval);
    EXPECT_EQ(requested->turnState, ProjectConversationTurnState::awaitingApproval);
    EXPECT_EQ(requested->approval->kind, RuntimeApprovalKind::commandExecution);
    // The command in full and its folder, whatever the reason says, which comes beside them.
    EXPECT_EQ(requested->approval->command,
              R"(/bin/bash -lc "printf '{\"live\":true}' > turn-state.json")");
    ASSERT_TRUE(requested->approval->workingDirectory);
    EXPECT_TRUE(requested->approval->workingDirectory->ends_with("project_alpha"));
    EXPECT_EQ(requested->approval->summary, "Refresh the turn state file");
    // What Codex read the command to do, and the rule it proposes, which is not offered.
    ASSERT_EQ(requested->approval->commandActions.size(), 1U);
    EXPECT_EQ(requested->approval->commandActions.front().command, *requested->approval->command);
    ASSERT_EQ(requested->approval->proposedRules.size(), 1U);
    EXPECT_TRUE(requested->approval->proposedRules.front().starts_with(
        R"(commands starting: "/bin/bash" "-lc" ")"));
    EXPECT_EQ(requested->approval->availableDecisions,
              (std::vector{RuntimeApprovalDecision::accept, RuntimeApprovalDecision::decline}));

    // A decision that was not offered is refused and the approval stays pending.
    const std::string approvalID = requested->approval->id;
    EXPECT_THROW(
        connector_->respondToApproval(
            {"project_alpha", "answer-1", approvalID, {RuntimeApprovalDecision::acceptForSession}}),
        ProjectConversationFailure);
    const auto result = connector_->respondToApproval(
        {"project_alpha", "answer-2", approvalID, {RuntimeApprovalDecision::accept}});
    EXPECT_TRUE(result.accepted);
    EXPECT_EQ(result.remainingApprovalCount, 0);
    ASSERT_TRUE(waitForEvent(*stream_, Kind::turnCompleted));
    std::ifstream log(environment_.answersLog());
    std::string line;
    std::getline(log, line);
    EXPECT_EQ(line, R"({"id": 900, "result": {"decision": "accept"}})");
    // Answering twice finds nothing pending.
    try {
        connector_->respondToApproval(
            {"project_alpha", "answer-3", approvalID, {RuntimeApprovalDecision::accept}});
        FAIL();
    } catch (const ProjectConversationFailure& failure) {
        EXPECT_EQ(failure.code, Code::approvalNotFound);
    }
}

// A command that cannot be put to the person whole (longer than 128 KiB) or that asks to run with
// write access to a package of the project library, or a file change into the library or
// Mirel's data, is refused: Codex is told why in a sentence, the request's row says the same,
// and the person is never asked.
TEST_F(RuntimeHostServiceTest, ARefusedCommandApprovalSaysWhyInItsRow) {
    const auto package = environment_.libraryFolder() / "project_alpha.mirel";
    const auto control =
        support::runtimeDirectory() / "WorkspaceControl" / "x" / "Requests" / "undo.json";
    const struct {
        std::string message;
        std::string reason;
    } cases[] = {
        {"approve write " + package.string(),
         "The request asks for write access that reaches the project library (write: " +
             package.string() +
             "); Mirel never grants that to Codex's shell, so it refused the request."},
        {"approve long " + std::to_string(runtimehost::kMaximumApprovalCommandBytes + 1),
         "The command is longer than 128 KiB, too long to show whole, so Mirel refused it."},
        // A file change Codex would make itself, into the library or Mirel's data.
        {"approve files at " + (package / "project.json").string(),
         "The change writes into the project library (" + (package / "project.json").string() +
             "); Codex changes a project only through Mirel's tools, so Mirel refused the "
             "change."},
        {"approve files at ../../../../Settings.json",
         "The change writes into Mirel's own data (../../../../Settings.json); Codex never "
         "changes that, so Mirel refused the change."},
        // The runtime folder holds the workspace control channel the application acts on.
        {"approve files at " + control.string(),
         "The change writes into Mirel's own data (" + control.string() +
             "); Codex never changes that, so Mirel refused the change."},
    };
    int request = 0;
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.message.substr(0, 40));
        std::filesystem::remove(environment_.answersLog());
        connector_->startTurn({"project_alpha",
                               "request-refused-" + std::to_string(++request),
                               std::nullopt,
                               entry.message,
                               {},
                               std::nullopt,
                               std::nullopt});
        std::vector<ProjectConversationEvent> seen;
        const auto row = waitForEvent(*stream_, Kind::toolCompleted, &seen);
        ASSERT_TRUE(row && row->tool && row->tool->failureMessage);
        EXPECT_EQ(*row->tool->failureMessage, entry.reason);
        EXPECT_EQ(row->tool->state, ProjectConversationToolState::failed);
        ASSERT_TRUE(waitForEvent(*stream_, Kind::turnCompleted, &seen));
        for (const auto& event : seen) {
            EXPECT_NE(event.kind, Kind::approvalRequested);  // the person is never asked
        }
        std::ifstream log(environment_.answersLog());
        const std::string answers((std::istreambuf_iterator<char>(log)), {});
        EXPECT_NE(answers.find("\"error\""), std::string::npos) << answers;
        EXPECT_NE(answers.find(entry.reason.substr(entry.reason.size() - 40)), std::string::npos)
            << answers;
    }
}

// A permission request lists each path once (Codex sends it in the read and write lists and
// again among the entries) and is granted for the turn only: a grant for the session, never
// offered, is refused as a mismatch and leaves the request pending.
TEST_F(RuntimeHostServiceTest, APermissionRequestListsEachPathOnceAndGrantsTheTurnOnly) {
    const auto read = environment_.root() / "data";
    const auto write = environment_.root() / "build";
    startTurn("approve permissions " + read.string() + " " + write.string());
    const auto requested = waitForEvent(*stream_, Kind::approvalRequested);
    ASSERT_TRUE(requested && requested->approval);
    EXPECT_EQ(requested->approval->kind, RuntimeApprovalKind::permissions);
    EXPECT_EQ(requested->approval->requestedPermissions,
              "read: " + read.string() + "\nwrite: " + write.string() + "\nnetwork: enabled");
    EXPECT_EQ(requested->approval->availableDecisions,
              (std::vector{RuntimeApprovalDecision::accept, RuntimeApprovalDecision::decline}));
    const std::string approvalID = requested->approval->id;
    EXPECT_THROW(
        connector_->respondToApproval(
            {"project_alpha", "answer-1", approvalID, {RuntimeApprovalDecision::acceptForSession}}),
        ProjectConversationFailure);
    EXPECT_TRUE(
        connector_
            ->respondToApproval(
                {"project_alpha", "answer-2", approvalID, {RuntimeApprovalDecision::accept}})
            .accepted);
    ASSERT_TRUE(waitForEvent(*stream_, Kind::turnCompleted));
    std::ifstream log(environment_.answersLog());
    std::string line;
    std::getline(log, line);
    EXPECT_NE(line.find("\"scope\": \"turn\""), std::string::npos) << line;
    EXPECT_EQ(line.find("session"), std::string::npos) << line;
}

// A permission request the person turns down is answered with an empty grant, in the answer's
// own shape, as the real CLI takes it (0.177.3, measured): nothing is granted and the turn goes on.
// That is a decline: a Cancel, which stops the turn on every other card, is not offered and is
// never turned into an empty grant.
TEST_F(RuntimeHostServiceTest, ADeclinedPermissionRequestGrantsNothing) {
    const auto read = environment_.root() / "data";
    const auto write = environment_.root() / "build";
    startTurn("approve permissions " + read.string() + " " + write.string());
    const auto requested = waitForEvent(*stream_, Kind::approvalRequested);
    ASSERT_TRUE(requested && requested->approval);
    EXPECT_THROW(connector_->respondToApproval({"project_alpha",
                                                "answer-cancel",
                                                requested->approval->id,
                                                {RuntimeApprovalDecision::cancel}}),
                 ProjectConversationFailure);
    EXPECT_TRUE(connector_
                    ->respondToApproval({"project_alpha",
                                         "answer-decline",
                                         requested->approval->id,
                                         {RuntimeApprovalDecision::decline}})
                    .accepted);
    const auto ended = waitForEvent(*stream_, Kind::turnCompleted);
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->turnState, ProjectConversationTurnState::completed);
    std::ifstream log(environment_.answersLog());
    const std::string answers((std::istreambuf_iterator<char>(log)), {});
    EXPECT_EQ(answers, "{\"id\": 906, \"result\": {\"permissions\": {}}}\n");
}

// Once Stop was taken, no grant of the turn is given: an Allow that comes before Codex reports the
// turn's end is refused and never reaches Codex, while Cancel still may.
TEST_F(RuntimeHostServiceTest, AnAllowAfterStopIsNotGiven) {
    const auto turn = startTurn("approve stopping");
    const auto requested = waitForEvent(*stream_, Kind::approvalRequested);
    ASSERT_TRUE(requested && requested->approval);
    ASSERT_TRUE(
        connector_->interruptTurn({"project_alpha", "stop-approval", turn.threadID, turn.turnID})
            .accepted);
    for (const auto decision :
         {RuntimeApprovalDecision::accept, RuntimeApprovalDecision::acceptForSession}) {
        try {
            connector_->respondToApproval(
                {"project_alpha", "answer-after-stop", requested->approval->id, {decision}});
            ADD_FAILURE() << "a grant was given after Stop";
        } catch (const ProjectConversationFailure& failure) {
            EXPECT_EQ(failure.code, Code::approvalNotFound);
        }
    }
    EXPECT_TRUE(connector_
                    ->respondToApproval({"project_alpha",
                                         "cancel-after-stop",
                                         requested->approval->id,
                                         {RuntimeApprovalDecision::cancel}})
                    .accepted);
    const auto ended = waitForEvent(*stream_, Kind::turnCompleted);
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->turnState, ProjectConversationTurnState::cancelled);
    std::ifstream log(environment_.answersLog());
    const std::string answers((std::istreambuf_iterator<char>(log)), {});
    EXPECT_EQ(answers, "{\"id\": 909, \"result\": {\"decision\": \"cancel\"}}\n");
}

// A turn the host ends itself (Codex refused the interrupt as for an ended turn while a card
// waited) leaves no request of it unanswered: Codex gets a Cancel for the waiting one, so the next
// message starts a turn of its own instead of joining the old one.
TEST_F(RuntimeHostServiceTest, ATurnTheHostEndsItselfAnswersItsOpenRequests) {
    const auto turn = startTurn("relayed approval");
    const auto requested = waitForEvent(*stream_, Kind::approvalRequested);
    ASSERT_TRUE(requested && requested->approval);
    ASSERT_TRUE(
        connector_->interruptTurn({"project_alpha", "stop-relayed", turn.threadID, turn.turnID})
            .accepted);
    const auto ended = waitForEvent(*stream_, Kind::turnCompleted);
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->turnState, ProjectConversationTurnState::cancelled);
    std::string answers;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (answers.empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);  // polls the log the test double writes
        std::ifstream log(environment_.answersLog());
        answers.assign(std::istreambuf_iterator<char>(log), {});
    }
    EXPECT_EQ(answers, "{\"id\": 910, \"result\": {\"decision\": \"cancel\"}}\n");
}

// A managed-network prompt names the host the command reaches, as the permissions it runs with,
// and its Allow answers for this run only: the rule Codex proposes to keep for the host is never
// chosen.
TEST_F(RuntimeHostServiceTest, ANetworkPromptNamesItsHostAndAllowsThisRunOnly) {
    startTurn("approve network models.example.com");
    const auto requested = waitForEvent(*stream_, Kind::approvalRequested);
    ASSERT_TRUE(requested && requested->approval);
    EXPECT_EQ(requested->approval->command, "curl -fsS https://models.example.com/");
    EXPECT_EQ(requested->approval->requestedPermissions,
              "network host: models.example.com (https)");
    EXPECT_EQ(requested->approval->proposedRules,
              std::vector<std::string>{"network allow: models.example.com"});
    EXPECT_EQ(requested->approval->availableDecisions,
              (std::vector{RuntimeApprovalDecision::accept, RuntimeApprovalDecision::decline,
                           RuntimeApprovalDecision::cancel}));
    EXPECT_TRUE(connector_
                    ->respondToApproval({"project_alpha",
                                         "answer-network",
                                         requested->approval->id,
                                         {RuntimeApprovalDecision::accept}})
                    .accepted);
    ASSERT_TRUE(waitForEvent(*stream_, Kind::turnCompleted));
    std::ifstream log(environment_.answersLog());
    std::string line;
    std::getline(log, line);
    EXPECT_EQ(line, R"({"id": 908, "result": {"decision": "accept"}})");
}

// A file change approval names the files of the change item Codex started before asking.
TEST_F(RuntimeHostServiceTest, FileChangeApprovalNamesTheFilesItChanges) {
    startTurn("approve files");
    const auto requested = waitForEvent(*stream_, Kind::approvalRequested);
    ASSERT_TRUE(requested && requested->approval);
    EXPECT_EQ(requested->approval->kind, RuntimeApprovalKind::fileChange);
    ASSERT_EQ(requested->approval->changedFiles.size(), 1U);
    EXPECT_TRUE(requested->approval->changedFiles.front().ends_with("/notes.txt"));
    EXPECT_EQ(requested->approval->summary, "Write the notes");
    EXPECT_TRUE(connector_
                    ->respondToApproval({"project_alpha",
                                         "answer-files",
                                         requested->approval->id,
                                         {RuntimeApprovalDecision::decline}})
                    .accepted);
    ASSERT_TRUE(waitForEvent(*stream_, Kind::turnCompleted));
}

TEST_F(RuntimeHostServiceTest, ChoiceAnswersCarryTheOptionLabels) {
    startTurn("choose");
    const auto requested = waitForEvent(*stream_, Kind::approvalRequested);
    ASSERT_TRUE(requested && requested->approval);
    ASSERT_EQ(requested->approval->choiceRequests.size(), 1u);
    const auto& choice = requested->approval->choiceRequests.front();
    EXPECT_EQ(requested->approval->title, "Device");
    EXPECT_EQ(choice.options[1].id, "option_1");
    const std::vector<ConversationChoiceResponse> answers{{"device", {"option_1"}, std::nullopt}};
    connector_->respondToApproval(
        {"project_alpha", "answer-1", requested->approval->id, {answers}});
    ASSERT_TRUE(waitForEvent(*stream_, Kind::turnCompleted));
    std::ifstream log(environment_.answersLog());
    std::string line;
    std::getline(log, line);
    EXPECT_EQ(line, R"({"id": 901, "result": {"answers": {"device": {"answers": ["Tablet"]}}}})");
}

TEST_F(RuntimeHostServiceTest, ToolEventsCarrySummariesAndArtifacts) {
    startTurn("tool");
    const auto started = waitForEvent(*stream_, Kind::toolStarted);
    ASSERT_TRUE(started && started->tool);
    EXPECT_EQ(started->tool->state, ProjectConversationToolState::running);
    EXPECT_FALSE(started->tool->artifacts);
    const auto completed = waitForEvent(*stream_, Kind::toolCompleted);
    ASSERT_TRUE(completed && completed->tool && completed->tool->artifacts);
    EXPECT_EQ(completed->tool->serverName, "mirel");
    EXPECT_EQ(completed->tool->durationMilliseconds, 1500);
    ASSERT_EQ(completed->tool->artifacts->size(), 2u);
    EXPECT_EQ(completed->tool->artifacts->at(1).id, "preview-req-1-2");
    EXPECT_EQ(completed->tool->artifacts->at(1).displayName, "Preview 3");
}

TEST_F(RuntimeHostServiceTest, UnsupportedServerRequestDoesNotDisturbTheTurn) {
    startTurn("unknown request");
    const auto completed = waitForEvent(*stream_, Kind::turnCompleted);
    ASSERT_TRUE(completed);
    EXPECT_EQ(completed->turnState, ProjectConversationTurnState::completed);
}

TEST_F(RuntimeHostServiceTest, CrashedAppServerDisconnectsTheOpenTurn) {
    startTurn("crash");
    const auto disconnected = waitForEvent(*stream_, Kind::runtimeDisconnected);
    ASSERT_TRUE(disconnected && disconnected->failure);
    EXPECT_EQ(disconnected->failure->message, "The Codex process exited with an error.");
    EXPECT_FALSE(disconnected->failure->projectUnchanged);
    EXPECT_EQ(disconnected->runtimeTurnID, "turn_1");
    EXPECT_EQ(disconnected->turnState, ProjectConversationTurnState::disconnected);
    // Turns are refused until the project reconnects, and the reconnect starts Codex again.
    try {
        startTurn("hello");
        FAIL();
    } catch (const ProjectConversationFailure& failure) {
        EXPECT_EQ(failure.message, "The project is not connected to Codex.");
    }
    connector_->connect({"project_alpha"});
    startTurn("hello");
    EXPECT_TRUE(waitForEvent(*stream_, Kind::turnCompleted));
}

TEST_F(RuntimeHostServiceTest, GrandchildHoldingThePipeDoesNotHangTheSession) {
    const auto started = std::chrono::steady_clock::now();
    startTurn("grandchild");
    const auto disconnected = waitForEvent(*stream_, Kind::runtimeDisconnected, nullptr, 10s);
    ASSERT_TRUE(disconnected && disconnected->failure);
    EXPECT_EQ(disconnected->failure->message, "The Codex process exited.");
    EXPECT_LT(std::chrono::steady_clock::now() - started, 8s);
}

TEST_F(RuntimeHostServiceTest, KilledHostEndsTheStreamWithADisconnectAndReconnects) {
    const int probe = connectRuntimeSocket(environment_.socketPath());
    ASSERT_GE(probe, 0);
    const auto host = runtimeSocketPeer(probe);
    ::close(probe);
    ASSERT_TRUE(host);
    ::kill(host->pid, SIGKILL);
    const auto disconnected = waitForEvent(*stream_, Kind::runtimeDisconnected);
    ASSERT_TRUE(disconnected && disconnected->failure);
    EXPECT_EQ(disconnected->failure->code, Code::runtimeUnavailable);
    EXPECT_TRUE(connector_->requiresFreshHostSession());
    // The next connect starts a new host and polls from its first event again.
    auto stream = connector_->eventStream({"project_alpha"});
    connector_->connect({"project_alpha"});
    const auto connected = waitForEvent(*stream, Kind::runtimeConnected);
    ASSERT_TRUE(connected);
    EXPECT_EQ(connected->sequence, 1u);
}

TEST_F(RuntimeHostServiceTest, ClientDeadlineDropsTheConnection) {
    MirelRuntimeHostClient::Options options = environment_.clientOptions();
    // Only the turn meets the short deadline: connecting keeps the usual ones, which a busy
    // machine needs.
    options.deadline = [](const MirelRuntimeHostCommand& command) {
        return std::holds_alternative<RuntimeTurnStartRequest>(command)
                   ? std::chrono::milliseconds(800)
                   : MirelRuntimeHostClient::commandDeadline(command);
    };
    auto client = std::make_shared<MirelRuntimeHostClient>(options);
    ProjectRuntimeConnector connector(
        "project_alpha", [this] { return environment_.bootstrap("project_alpha"); }, client);
    connector.connect({"project_alpha"});
    try {
        connector.startTurn(
            {"project_alpha", "request-h", std::nullopt, "hang", {}, std::nullopt, std::nullopt});
        FAIL();
    } catch (const ProjectConversationFailure& failure) {
        EXPECT_EQ(failure.code, Code::runtimeHostTimedOut);
        EXPECT_FALSE(failure.projectUnchanged);
    }
    EXPECT_FALSE(client->hasConnection());
}

TEST_F(RuntimeHostServiceTest, CancelledCallEndsAtOnce) {
    std::stop_source stop;
    std::jthread canceller([&] {
        std::this_thread::sleep_for(300ms);
        stop.request_stop();
    });
    EXPECT_THROW(
        connector_->startTurn(
            {"project_alpha", "request-h", std::nullopt, "hang", {}, std::nullopt, std::nullopt},
            stop.get_token()),
        support::OperationCancelled);
    // startTurn invalidates on cancellation: the host ended the session of that connection.
    EXPECT_FALSE(client_->hasConnection());
}

TEST(RuntimeHostLaunchTest, AHostThatCannotBeStartedIsUnavailableAtOnce) {
    testing::RuntimeHostTestEnvironment environment;
    environment.addProject("project_alpha");
    auto options = environment.clientOptions();
    options.hostExecutable = environment.root() / "no-such-host";
    ProjectRuntimeConnector connector(
        "project_alpha", [&] { return environment.bootstrap("project_alpha"); },
        std::make_shared<MirelRuntimeHostClient>(options));
    const auto started = std::chrono::steady_clock::now();
    try {
        connector.connect({"project_alpha"});
        ADD_FAILURE() << "connected without a host";
    } catch (const ProjectConversationFailure& failure) {
        EXPECT_EQ(failure.code, MirelRuntimeHostClient::unavailableFailure().code);
    }
    // Not after the ten seconds a started host gets to open its socket.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    connector.shutdown();
}

class RuntimeHostRefusalTest : public ::testing::Test {
protected:
    testing::RuntimeHostTestEnvironment environment_;
};

TEST_F(RuntimeHostRefusalTest, UnsafeBootstrapIsRefusedAndOtherProjectsAreServed) {
    environment_.addProject("project_alpha");
    environment_.addProject("project_beta");
    auto client = environment_.makeClient();
    struct Case {
        const char* name;
        std::function<void(MirelRuntimeBootstrap&)> change;
    };
    const std::vector<Case> cases{
        {"package of another project",
         [&](MirelRuntimeBootstrap& b) {
             b.projectDirectoryURL = environment_.bootstrap("project_beta").projectDirectoryURL;
         }},
        {"library with a slash", [](MirelRuntimeBootstrap& b) { b.libraryID = "lib/1"; }},
        {"helper elsewhere",
         [](MirelRuntimeBootstrap& b) { b.mcpExecutableURL = "file:///bin/sh"; }},
        {"control folder outside",
         [](MirelRuntimeBootstrap& b) { b.workspaceControlDirectoryURL = "file:///tmp/"; }},
    };
    for (const Case& testCase : cases) {
        MirelRuntimeBootstrap bootstrap = environment_.bootstrap("project_alpha");
        testCase.change(bootstrap);
        try {
            client->perform(bootstrap);
            ADD_FAILURE() << testCase.name;
        } catch (const ProjectConversationFailure& failure) {
            EXPECT_EQ(failure.message, "Mirel rejected an unsafe Runtime Host launch path.")
                << testCase.name;
            EXPECT_FALSE(failure.retryable) << testCase.name;
        }
    }
    const auto payload = client->perform(environment_.bootstrap("project_beta"));
    EXPECT_EQ(std::get<RuntimeConnectResult>(payload).protocolVersion, "codex-app-server-jsonl-v2");
    client->perform(RuntimeShutdownRequest{"project_beta"});
}

TEST_F(RuntimeHostRefusalTest, MalformedFramesAndForeignPeersAreRefused) {
    auto client = environment_.makeClient();
    EXPECT_EQ(std::get<LocalCodexInstallationStatus>(
                  client->perform(RuntimeInspectInstallationRequest{})),
              LocalCodexInstallationStatus::installed);
    // A trusted peer sending text that is no request gets an answer for "invalid_request".
    const int socket = connectRuntimeSocket(environment_.socketPath());
    ASSERT_GE(socket, 0);
    ASSERT_TRUE(writeRuntimeFrame(socket, 7, R"({"id":"x","command":{"unknownCommand":{}}})"));
    RuntimeFrameReader reader(socket, -1);
    RuntimeFrame frame;
    ASSERT_EQ(reader.read(frame), RuntimeFrameReader::Status::frame);
    EXPECT_EQ(frame.call, 7u);
    const auto response = decodeRuntimeRecordText<MirelRuntimeHostResponse>(frame.payload);
    EXPECT_EQ(response.id, "invalid_request");
    ASSERT_TRUE(response.failure);
    EXPECT_EQ(response.failure->code, Code::internalError);
    // A frame longer than the limit ends the connection.
    const unsigned char oversized[12] = {0x7F, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 1};
    ASSERT_EQ(::write(socket, oversized, sizeof oversized), 12);
    EXPECT_EQ(reader.read(frame), RuntimeFrameReader::Status::endOfFile);
    ::close(socket);

    // A process that is not ours is refused without a reply.
    const std::string command =
        std::string("python3 ") + MIREL_FOREIGN_PEER + " " + environment_.socketPath().string();
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // The host still serves its own clients.
    EXPECT_NO_THROW(client->perform(RuntimeInspectInstallationRequest{}));
}

// A listener of another process at the host's socket path (this test process, never believed),
// which accepts nothing; `fill` leaves no room in its queue, so a blocking connect would wait.
class PathTaker {
public:
    explicit PathTaker(const std::filesystem::path& path) : path_(path) {
        ::unlink(path.c_str());
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        EXPECT_EQ(::bind(listener_, address(), sizeof address_), 0);
        EXPECT_EQ(::listen(listener_, 1), 0);
    }
    ~PathTaker() {
        for (const int waiting : queued_) {
            ::close(waiting);
        }
        ::close(listener_);
    }
    void fill() {
        for (;;) {
            const int waiting = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            if (::connect(waiting, address(), sizeof address_) != 0) {
                ::close(waiting);
                EXPECT_EQ(errno, EAGAIN);
                return;
            }
            queued_.push_back(waiting);
        }
    }

private:
    const sockaddr* address() {
        address_.sun_family = AF_UNIX;
        std::strncpy(address_.sun_path, path_.c_str(), sizeof address_.sun_path - 1);
        return reinterpret_cast<const sockaddr*>(&address_);
    }

    std::filesystem::path path_;
    sockaddr_un address_{};
    int listener_ = -1;
    std::vector<int> queued_;
};

// Whether a connection at `path` now reaches the host executable, within ten seconds.
bool eventuallyReachesTheHost(const std::filesystem::path& path) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
        const int socket = connectRuntimeSocket(path);
        if (socket >= 0) {
            const auto peer = runtimeSocketPeer(socket);
            ::close(socket);
            if (peer &&
                peer->executable == std::filesystem::weakly_canonical(
                                        testing::RuntimeHostTestEnvironment::hostExecutable())) {
                return true;
            }
        }
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

// Another process taking the host's socket path locks no one out: the running host notices its
// path no longer names its listener and binds it again, and its clients go on.
TEST_F(RuntimeHostRefusalTest, AHostWhosePathIsTakenBindsItAgain) {
    auto client = environment_.makeClient();
    client->perform(RuntimeInspectInstallationRequest{});
    PathTaker taker(environment_.socketPath());
    taker.fill();
    EXPECT_TRUE(eventuallyReachesTheHost(environment_.socketPath()));
    client->invalidate();  // a new connection, through the path
    EXPECT_NO_THROW(client->perform(RuntimeInspectInstallationRequest{}));
}

// A client that finds something else at the path, with no host running, starts a host that takes
// the path back, and reaches it: whether what is there has room to queue it or none.
TEST(RuntimeHostPathTest, AClientBehindAForeignListenerStartsAHostThatReplacesIt) {
    for (const bool full : {false, true}) {
        SCOPED_TRACE(full ? "a full queue" : "room in the queue");
        testing::RuntimeHostTestEnvironment environment;
        std::filesystem::create_directories(environment.socketPath().parent_path());
        PathTaker taker(environment.socketPath());
        if (full) {
            taker.fill();
        }
        auto client = environment.makeClient();
        EXPECT_EQ(std::get<LocalCodexInstallationStatus>(
                      client->perform(RuntimeInspectInstallationRequest{})),
                  LocalCodexInstallationStatus::installed);
    }
}

// Another program at the host's address is told for what it is, a wait worth retrying, never as
// a broken installation that only a reinstall or a restart could mend.
TEST(RuntimeHostPathTest, AnotherProgramAtTheAddressIsToldForWhatItIs) {
    testing::RuntimeHostTestEnvironment environment;
    std::filesystem::create_directories(environment.socketPath().parent_path());
    PathTaker taker(environment.socketPath());
    auto options = environment.clientOptions();
    options.launchHostOnDemand = false;
    MirelRuntimeHostClient client(options);
    try {
        client.perform(RuntimeInspectInstallationRequest{});
        FAIL() << "another program was taken for the host";
    } catch (const ProjectConversationFailure& failure) {
        EXPECT_EQ(failure.message, "Another program holds Mirel's agent address.");
        EXPECT_EQ(failure.suggestedAction, "Mirel will reconnect when it is free.");
        EXPECT_TRUE(failure.retryable);
    }
}

TEST_F(RuntimeHostRefusalTest, CallCancelledBeforeSendingFollowsItsCommandsPolicy) {
    auto client = environment_.makeClient();
    client->perform(RuntimeInspectInstallationRequest{});
    ASSERT_TRUE(client->hasConnection());
    std::stop_source stop;
    stop.request_stop();
    // A poll keeps the connection when cancelled; nothing reaches the host either way.
    EXPECT_THROW(client->perform(MirelRuntimeEventPoll{"project_alpha", 0, 16}, stop.get_token()),
                 support::OperationCancelled);
    EXPECT_TRUE(client->hasConnection());
    // A shutdown invalidates on cancellation, even though it was never sent.
    EXPECT_THROW(client->perform(RuntimeShutdownRequest{"project_alpha"}, stop.get_token()),
                 support::OperationCancelled);
    EXPECT_FALSE(client->hasConnection());
}

TEST_F(RuntimeHostRefusalTest, PollsOfUnknownProjectsAndBadLimitsAreRefused) {
    auto client = environment_.makeClient();
    try {
        client->perform(MirelRuntimeEventPoll{"project_alpha", 0, 128});
        FAIL();
    } catch (const ProjectConversationFailure& failure) {
        EXPECT_EQ(failure.message, "The project is not connected to Codex.");
    }
    for (const std::int64_t limit : {0, 257}) {
        try {
            client->perform(MirelRuntimeEventPoll{"project_alpha", 0, limit});
            FAIL();
        } catch (const ProjectConversationFailure& failure) {
            EXPECT_EQ(failure.message, "The Runtime Host event request is invalid.");
        }
    }
}

}  // namespace
}  // namespace mirel::agent
