#include <gtest/gtest.h>
#include <sys/wait.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "Mirel/RuntimeHost/CodexAppServerClient.h"
#include "Mirel/RuntimeHost/CodexRuntimeHostCore.h"
#include "Mirel/RuntimeHost/CodexRuntimeHostPolicy.h"
#include "RuntimeHost/RuntimeHostTestEnvironment.h"

namespace mirel::runtimehost {
namespace {

using namespace std::chrono_literals;
using EventKind = agent::ProjectConversationEventKind;

// One project's client in this process, over the fake app server, with a subscriber of its
// events: the order of what its threads do can be set here, where the host hides it.
class CodexAppServerClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        environment_.addProject("project_alpha");
        auto locations = CodexRuntimeHostPolicy::defaultLocations();
        locations.hostExecutable = testing::RuntimeHostTestEnvironment::hostExecutable();
        locations.hostSocket = environment_.socketPath();
        client_ = std::make_shared<CodexAppServerClient>(CodexRuntimeHostPolicy::configuration(
            environment_.bootstrap("project_alpha"), locations));
        events_ = client_->eventStream({"project_alpha"});
        client_->connect({"project_alpha"});
    }
    void TearDown() override { client_->shutdown(); }

    agent::RuntimeTurnStartResult start(const std::string& text) {
        return client_->startTurn({"project_alpha",
                                   "request-" + std::to_string(++requests_),
                                   std::nullopt,
                                   text,
                                   {},
                                   std::nullopt,
                                   std::nullopt});
    }
    // Reads events until one of `kind` arrives (it is returned), the stream ends or 20 s pass.
    std::optional<agent::ProjectConversationEvent> next(EventKind kind) {
        std::stop_source giveUp;
        std::jthread timer([&giveUp](std::stop_token done) {
            std::mutex mutex;
            std::condition_variable_any condition;
            std::unique_lock lock(mutex);
            condition.wait_for(lock, done, 20s, [] { return false; });
            giveUp.request_stop();
        });
        while (auto event = events_->next(giveUp.get_token())) {
            if (event->kind == kind) {
                return event;
            }
        }
        return std::nullopt;
    }

    testing::RuntimeHostTestEnvironment environment_;
    std::shared_ptr<CodexAppServerClient> client_;
    std::shared_ptr<agent::ConversationEventStream> events_;
    int requests_ = 0;
};

// Where the system lets no user namespace be made, or no network namespace, Codex is not started
// at all: the connection fails in words that say which is missing, and the stand-in Codex never
// runs. (Run again in a user namespace of the test's own that allows no further one of the kind.)
TEST(CodexAppServerClientBoundsTest, CodexIsNotStartedWhereItCannotBeBounded) {
    const char* turnedOff = std::getenv("MIREL_TEST_WITHOUT_NAMESPACES");
    if (turnedOff == nullptr) {
        if (!CodexAgentBounds::available()) {
            GTEST_SKIP() << "This system does not allow user namespaces.";
        }
        for (const char* kind : {"user", "net"}) {
            const std::string command =
                std::string("MIREL_TEST_WITHOUT_NAMESPACES=") + kind +
                " unshare -r sh -c 'echo 0 > /proc/sys/user/max_" + kind +
                "_namespaces && exec \"$0\" --gtest_filter=CodexAppServerClientBoundsTest.*' '" +
                std::filesystem::read_symlink("/proc/self/exe").string() + "'";
            const int status = std::system(command.c_str());
            ASSERT_TRUE(WIFEXITED(status)) << kind;
            EXPECT_EQ(WEXITSTATUS(status), 0) << kind;
        }
        return;
    }
    const bool network = std::string(turnedOff) == "net";
    ASSERT_FALSE(CodexAgentBounds::available());
    testing::RuntimeHostTestEnvironment environment;
    environment.addProject("project_alpha");
    const auto started = environment.root() / "codex-started";
    const auto codex = environment.root() / "marking-codex";
    std::ofstream(codex) << "#!/bin/sh\ntouch '" << started.string() << "'\nexec python3 '"
                         << MIREL_FAKE_CODEX << "' \"$@\"\n";
    std::filesystem::permissions(codex, std::filesystem::perms::owner_all);
    environment.useCodexExecutable(codex);
    auto locations = CodexRuntimeHostPolicy::defaultLocations();
    locations.hostExecutable = testing::RuntimeHostTestEnvironment::hostExecutable();
    locations.hostSocket = environment.socketPath();
    const auto client = std::make_shared<CodexAppServerClient>(
        CodexRuntimeHostPolicy::configuration(environment.bootstrap("project_alpha"), locations));
    try {
        client->connect({"project_alpha"});
        ADD_FAILURE() << "Codex was started without its bounds";
    } catch (const agent::ProjectConversationFailure& failure) {
        EXPECT_EQ(failure.code, agent::ProjectConversationFailure::Code::runtimeUnavailable);
        EXPECT_EQ(failure.message,
                  network ? "This system does not let Mirel keep Codex away from your computer's "
                            "own services (network namespaces are turned off), so Mirel did not "
                            "start Codex."
                          : "This system does not let Mirel keep Codex away from your projects "
                            "(user namespaces are turned off), so Mirel did not start Codex.");
        EXPECT_EQ(failure.suggestedAction,
                  network ? "Allow unprivileged network namespaces, then reconnect Codex."
                          : "Allow unprivileged user namespaces, then reconnect Codex.");
    }
    client->shutdown();
    EXPECT_FALSE(std::filesystem::exists(started));
}

// `pid` or the process it started that is blocked writing into a full pipe (Codex, when its
// output is not read fast enough), if any.
std::optional<int> writerIntoAFullPipe(int pid) {
    std::string wchan;
    std::getline(std::ifstream("/proc/" + std::to_string(pid) + "/wchan"), wchan);
    if (wchan.find("pipe_write") != std::string::npos) {
        return pid;
    }
    std::error_code error;
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream children(task.path() / "children");
        for (int child = 0; children >> child;) {
            if (const auto writer = writerIntoAFullPipe(child)) {
                return writer;
            }
        }
    }
    return std::nullopt;
}

// The processor time `pid` has used, in clock ticks.
long processorTicks(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long utime = 0;
    long stime = 0;
    for (int index = 3; index <= 15 && fields >> field; ++index) {
        if (index == 14) {
            utime = std::stol(field);
        } else if (index == 15) {
            stime = std::stol(field);
        }
    }
    return utime + stime;
}

// Waits (20 s at most) until Codex, `pid`, is stuck writing its output: blocked on a full pipe
// and making no progress for half a second, as when nothing reads its output any more.
bool codexIsHeldUp(int pid) {
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < end) {
        const auto writer = writerIntoAFullPipe(pid);
        if (!writer) {
            std::this_thread::sleep_for(10ms);
            continue;
        }
        const long before = processorTicks(*writer);
        std::this_thread::sleep_for(500ms);
        if (writerIntoAFullPipe(pid) == writer && processorTicks(*writer) == before) {
            return true;
        }
    }
    return false;
}

// Codex streams far more than two subscribers that stopped reading hold, so its reader waits for
// room holding the client; the shutdown ends that wait at once instead of after the patience, and
// the full subscriber is closed.
TEST_F(CodexAppServerClientTest, AShutdownEndsAWaitForStuckSubscribersAtOnce) {
    const auto other = client_->eventStream({"project_alpha"});
    const auto codex = client_->processID();
    ASSERT_TRUE(codex);
    start("stream 6000");
    ASSERT_TRUE(next(EventKind::assistantTextDelta));  // then neither subscriber reads on
    // The other subscriber's buffer is filled up here: the reader's next delivery waits for room.
    auto filler = agent::ProjectConversationEvent{};
    filler.kind = EventKind::warning;
    while (other->yield(filler) == agent::ConversationEventStream::YieldResult::enqueued) {
    }
    ASSERT_TRUE(codexIsHeldUp(*codex));
    const auto started = std::chrono::steady_clock::now();
    client_->shutdown();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    EXPECT_FALSE(client_->processID());
    EXPECT_TRUE(other->isFinished());
}

// The host's core ends at once while its owner polls no more and Codex streams on: the event
// pump waiting for polls and Codex's reader waiting for the pump are both woken, and Codex ends.
TEST(CodexRuntimeHostCoreTest, TheCoreEndsAtOnceWithAnOwnerThatStoppedPolling) {
    testing::RuntimeHostTestEnvironment environment;
    environment.addProject("project_alpha");
    auto locations = CodexRuntimeHostPolicy::defaultLocations();
    locations.hostExecutable = testing::RuntimeHostTestEnvironment::hostExecutable();
    locations.hostSocket = environment.socketPath();
    auto core = std::make_unique<CodexRuntimeHostCore>(locations);
    core->handle(environment.bootstrap("project_alpha"), "owner");
    const auto codex = core->codexProcessID("project_alpha");
    ASSERT_TRUE(codex);
    core->handle(agent::RuntimeTurnStartRequest{"project_alpha",
                                                "request-1",
                                                std::nullopt,
                                                "stream 6000",
                                                {},
                                                std::nullopt,
                                                std::nullopt},
                 "owner");
    // The owner reads a first batch, then polls no more.
    core->handle(agent::MirelRuntimeEventPoll{"project_alpha", 0, 256}, "owner");
    ASSERT_TRUE(codexIsHeldUp(*codex));
    const auto started = std::chrono::steady_clock::now();
    core.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    EXPECT_NE(::kill(*codex, 0), 0);
}

// While the host's buffer is full, an owner that polls on, however slowly (one event a poll), keeps
// its session through the whole turn; one that polls nothing for the owner's patience has its
// session ended: Codex ends, and its next poll is told the project is not connected.
TEST(CodexRuntimeHostCoreTest, AnOwnerThatStopsPollingWhileTheBufferIsFullLosesItsSession) {
    testing::RuntimeHostTestEnvironment environment;
    environment.addProject("project_alpha");
    auto locations = CodexRuntimeHostPolicy::defaultLocations();
    locations.hostExecutable = testing::RuntimeHostTestEnvironment::hostExecutable();
    locations.hostSocket = environment.socketPath();
    CodexRuntimeHostCore core(locations, 1s);
    core.handle(environment.bootstrap("project_alpha"), "owner");
    const auto startTurn = [&](const std::string& request, const std::string& text) {
        core.handle(
            agent::RuntimeTurnStartRequest{
                "project_alpha", request, std::nullopt, text, {}, std::nullopt, std::nullopt},
            "owner");
    };
    const auto poll = [&](std::uint64_t after, int limit) {
        return std::get<agent::MirelRuntimeEventBatch>(
            core.handle(agent::MirelRuntimeEventPoll{"project_alpha", after, limit}, "owner"));
    };

    // Far more than the buffer holds, taken one event a poll.
    startTurn("request-slow", "stream 3000");
    std::uint64_t after = 0;
    std::size_t deltas = 0;
    for (bool ended = false; !ended;) {
        const auto batch = poll(after, 1);
        for (const auto& event : batch.events) {
            ASSERT_GT(event.sequence, after);
            after = event.sequence;
            deltas += event.kind == EventKind::assistantTextDelta ? 1 : 0;
            ended |= event.kind == EventKind::turnCompleted;
        }
    }
    EXPECT_GE(deltas, std::size_t{1});
    EXPECT_EQ(core.sessionCount(), 1U);

    const auto codex = core.codexProcessID("project_alpha");
    ASSERT_TRUE(codex);
    startTurn("request-stalled", "stream 6000");
    ASSERT_TRUE(codexIsHeldUp(*codex));  // the owner polls no more
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (core.sessionCount() != 0 && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(core.sessionCount(), 0U);
    EXPECT_FALSE(core.codexProcessID("project_alpha"));
    try {
        poll(after, 256);
        ADD_FAILURE() << "a poll of the ended session was answered";
    } catch (const agent::ProjectConversationFailure& failure) {
        EXPECT_EQ(failure.message, "The project is not connected to Codex.");
    }
    while (::kill(*codex, 0) == 0 && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_NE(::kill(*codex, 0), 0);
}

// The core ends while the event pump of a session whose owner stopped polling is ending that
// session on its own thread: the core's end waits for it, so Codex is gone once the core is.
TEST(CodexRuntimeHostCoreTest, TheCoresEndWaitsForASessionItsPumpIsEnding) {
    testing::RuntimeHostTestEnvironment environment;
    environment.addProject("project_alpha");
    auto locations = CodexRuntimeHostPolicy::defaultLocations();
    locations.hostExecutable = testing::RuntimeHostTestEnvironment::hostExecutable();
    locations.hostSocket = environment.socketPath();
    auto core = std::make_unique<CodexRuntimeHostCore>(locations, 200ms);
    core->handle(environment.bootstrap("project_alpha"), "owner");
    const auto codex = core->codexProcessID("project_alpha");
    ASSERT_TRUE(codex);
    core->handle(agent::RuntimeTurnStartRequest{"project_alpha",
                                                "request-1",
                                                std::nullopt,
                                                "stream 6000",
                                                {},
                                                std::nullopt,
                                                std::nullopt},
                 "owner");
    // Not polled: the pump ends the session once the buffer is full for the owner's patience.
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (core->sessionCount() != 0 && std::chrono::steady_clock::now() < end) {
        std::this_thread::yield();
    }
    ASSERT_EQ(core->sessionCount(), 0U);
    core.reset();
    EXPECT_NE(::kill(*codex, 0), 0);
}

// Codex answers a turn/start and exits at once ("crash"); its end is handled before the caller
// wakes to the answer. The turn ends disconnected, and once Codex is started again a new message
// is taken and answered, not refused as busy.
TEST_F(CodexAppServerClientTest, AnAnswerTakenAfterCodexExitedLeavesNoTurnLive) {
    std::optional<agent::ProjectConversationEvent> lost;
    client_->setTurnStartAnsweredForTesting([&] { lost = next(EventKind::runtimeDisconnected); });
    start("crash");
    ASSERT_TRUE(lost);
    EXPECT_EQ(lost->turnState, agent::ProjectConversationTurnState::disconnected);
    client_->setTurnStartAnsweredForTesting(nullptr);

    client_->connect({"project_alpha"});
    const auto hello = start("hello");
    const auto completed = next(EventKind::turnCompleted);
    ASSERT_TRUE(completed);
    EXPECT_EQ(completed->runtimeTurnID, hello.turnID);
    EXPECT_EQ(completed->turnState, agent::ProjectConversationTurnState::completed);
}

// A line the reader of an ended connection read before the end but hands on after it (here once
// Codex runs again, from a thread that is not the new connection's reader) does not make the
// ended turn live again.
TEST_F(CodexAppServerClientTest, ALineOfAnEndedConnectionDoesNotReviveItsTurn) {
    const auto crashed = start("crash");
    ASSERT_TRUE(next(EventKind::runtimeDisconnected));
    client_->connect({"project_alpha"});
    client_->handleNotification(
        "turn/started",
        JSONValue(JSONObject{{"threadId", JSONValue(crashed.threadID)},
                             {"turn", JSONValue(JSONObject{{"id", JSONValue(crashed.turnID)}})}}));
    const auto hello = start("hello");
    const auto completed = next(EventKind::turnCompleted);
    ASSERT_TRUE(completed);
    EXPECT_EQ(completed->runtimeTurnID, hello.turnID);
}

}  // namespace
}  // namespace mirel::runtimehost
