#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QImage>
#include <condition_variable>
#include <fstream>
#include <future>
#include <string>
#include <string_view>
#include <thread>

#include "ConversationPanel/ConnectedAgentProvider.h"
#include "Mirel/Agent/Runtime/ProjectRuntimeConnector.h"
#include "Mirel/Agent/Runtime/RuntimeContractCoding.h"
#include "Mirel/Agent/Runtime/RuntimeHostTransport.h"
#include "Mirel/Conversation/Panel/WorkspaceConversationModel.h"
#include "Mirel/Conversation/Service/FileProjectConversationAttachmentStore.h"
#include "Mirel/Conversation/Service/FileProjectConversationStore.h"
#include "Mirel/Conversation/Service/ProjectConversationService.h"
#include "Mirel/Repository/Library/ProjectLibraryLayout.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"
#include "Mirel/Support/FileLock.h"
#include "RuntimeHost/RuntimeHostTestEnvironment.h"
#include "TestSupport/TestSupport.h"
#include "Workspace/WorkspaceEventLoop.h"

namespace mirel::conversation {
namespace {

using namespace std::chrono_literals;
using agent::ProjectConversationEventKind;
using State = ProjectConversationTurnState;
namespace fs = std::filesystem;
const std::string kProject = "project_host";

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 20s) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(10ms);
    }
    return condition();
}

// The real runtime host (started on demand over its socket) with the scripted fake app server,
// the conversation service and side store in a private folder.
class ConversationHostTest : public ::testing::Test {
protected:
    ConversationHostTest() {
        environment.addProject(kProject);
        rebuild();
    }
    void rebuild() {
        service.reset();
        auto* env = &environment;
        provider = std::make_shared<agent::ProjectRuntimeConnectorProvider>(
            [env](const std::string& projectID) { return env->bootstrap(projectID); },
            [env] { return env->makeClient(); });
        service = ProjectConversationService::make(store, provider, attachments);
    }
    // Kills the runtime host (and with it Codex) and waits until it is gone.
    void killHost() {
        const int probe = agent::connectRuntimeSocket(environment.socketPath());
        ASSERT_GE(probe, 0);
        const auto host = agent::runtimeSocketPeer(probe);
        ::close(probe);
        ASSERT_TRUE(host);
        ::kill(host->pid, SIGKILL);
        ASSERT_TRUE(eventually([&] {
            const int socket = agent::connectRuntimeSocket(environment.socketPath());
            if (socket >= 0) {
                ::close(socket);
            }
            return socket < 0;
        }));
    }
    ProjectConversationSnapshot stored() {
        return store->load(kProject).value_or(ProjectConversationSnapshot::empty(kProject, {}));
    }
    StartProjectConversationTurnRequest start(std::string requestID, std::string text) {
        return {kProject, std::move(requestID), std::move(text), std::nullopt, std::nullopt, {}};
    }
    // Whether the last turn has ended in `state`, in the store and in the service.
    bool ended(State state) { return lastTurn().state == state && !service->activeTurn(kProject); }
    const ProjectConversationTurnRecord& lastTurn() {
        static ProjectConversationTurnRecord turn;
        turn = stored().turns.back();
        return turn;
    }

    mirel::testing::RuntimeHostTestEnvironment environment;
    std::shared_ptr<FileProjectConversationStore> store =
        std::make_shared<FileProjectConversationStore>(environment.root() / "Conversations");
    std::shared_ptr<FileProjectConversationAttachmentStore> attachments =
        std::make_shared<FileProjectConversationAttachmentStore>();
    std::shared_ptr<agent::ProjectRuntimeConnectorProvider> provider;
    std::shared_ptr<ProjectConversationService> service;
};

TEST_F(ConversationHostTest, ATurnStreamsItsAnswerAndIsStored) {
    service->connectProjectConversation({kProject});
    const auto events = service->observeConversationEvents({kProject});
    const auto result = service->startConversationTurn(start("request-1", "hello"));
    ASSERT_TRUE(result.runtimeTurnID);
    ASSERT_TRUE(eventually([&] { return ended(State::completed); }));
    const auto snapshot = stored();
    ASSERT_EQ(snapshot.messages.size(), 2U);
    EXPECT_EQ(snapshot.messages.back().text, "Hello there");
    bool sawDelta = false;
    while (auto event = events->next()) {
        sawDelta |= event->kind == ProjectConversationEventKind::assistantTextDelta;
        if (event->kind == ProjectConversationEventKind::turnCompleted) {
            break;
        }
    }
    EXPECT_TRUE(sawDelta);
    // The same request again answers from the record.
    const auto replay = service->startConversationTurn(start("request-1", "hello"));
    EXPECT_TRUE(replay.replayed);
    EXPECT_EQ(replay.runtimeTurnID, result.runtimeTurnID);
    EXPECT_EQ(stored().turns.size(), 1U);
}

TEST_F(ConversationHostTest, SteerThenInterruptARunningTurn) {
    const auto result = service->startConversationTurn(start("request-1", "wait"));
    ASSERT_TRUE(eventually([&] { return lastTurn().state == State::running; }));
    const SteerProjectConversationTurnRequest steer{kProject, "steer-1", *result.runtimeTurnID,
                                                    "Use the tablet"};
    EXPECT_TRUE(service->steerConversationTurn(steer).accepted);
    EXPECT_TRUE(service->steerConversationTurn(steer).accepted);  // replayed, sent once
    const auto cancel =
        service->cancelConversationTurn({kProject, "cancel-1", *result.runtimeTurnID});
    EXPECT_TRUE(cancel.cancellationRequested);
    ASSERT_TRUE(eventually([&] { return ended(State::cancelled); }));
    // The watchdog is cleared when the ended turn's event has been handled, just after the
    // stored turn shows the end.
    EXPECT_TRUE(eventually([&] { return !service->hasCancellationWatchdog(kProject); }));
    const auto messages = stored().messages;
    EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                            [](const auto& m) { return m.requestID == "steer-1"; }),
              1);
}

TEST_F(ConversationHostTest, ApprovalsAndChoicesAreAnswered) {
    auto events = service->observeConversationEvents({kProject});
    const auto next = [&](ProjectConversationEventKind kind) {
        while (auto event = events->next()) {
            if (event->kind == kind) {
                return event;
            }
        }
        return std::optional<agent::ProjectConversationEvent>();
    };
    service->startConversationTurn(start("request-1", "approve"));
    const auto approval = next(ProjectConversationEventKind::approvalRequested);
    ASSERT_TRUE(approval && approval->approval);
    EXPECT_EQ(stored().turns.back().state, State::awaitingApproval);
    const auto declined = service->respondToConversationApproval(
        {kProject, "answer-1", approval->approval->id,
         agent::RuntimeApprovalResponse{agent::RuntimeApprovalDecision::decline}});
    EXPECT_EQ(declined.remainingApprovalCount, 0);
    ASSERT_TRUE(eventually([&] { return ended(State::completed); }));

    service->startConversationTurn(start("request-2", "choose"));
    const auto choice = next(ProjectConversationEventKind::approvalRequested);
    ASSERT_TRUE(choice && choice->approval && !choice->approval->choiceRequests.empty());
    const auto& question = choice->approval->choiceRequests.front();
    service->respondToConversationApproval(
        {kProject, "answer-2", choice->approval->id,
         agent::RuntimeApprovalResponse{std::vector<agent::ConversationChoiceResponse>{
             {question.id, {question.options.front().id}, std::nullopt}}}});
    ASSERT_TRUE(eventually([&] { return ended(State::completed); }));
    std::ifstream log(environment.answersLog());
    const std::string answers((std::istreambuf_iterator<char>(log)), {});
    EXPECT_NE(answers.find("decline"), std::string::npos);
    EXPECT_NE(answers.find("Phone"), std::string::npos);
}

TEST_F(ConversationHostTest, AnImageAttachmentTravelsWithTheTurn) {
    const fs::path picture = environment.root() / "shot.png";
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    ASSERT_TRUE(image.save(QString::fromStdString(picture.string())));
    const auto reference = attachments->registerAttachment(
        {kProject, "attach-1", ProjectConversationAttachmentKind::image, picture});
    auto request = start("request-1", "");
    request.attachments = {reference};
    service->startConversationTurn(request);
    ASSERT_TRUE(eventually([&] { return ended(State::completed); }));
    ASSERT_EQ(stored().messages.front().attachments.size(), 1U);
    EXPECT_EQ(stored().messages.front().attachments.front().displayName, "shot.png");
}

TEST_F(ConversationHostTest, AKilledHostDisconnectsTheTurnAndTheNextTurnReconnects) {
    service->startConversationTurn(start("request-1", "wait"));
    ASSERT_TRUE(eventually([&] { return lastTurn().state == State::running; }));
    const int probe = agent::connectRuntimeSocket(environment.socketPath());
    ASSERT_GE(probe, 0);
    const auto host = agent::runtimeSocketPeer(probe);
    ::close(probe);
    ASSERT_TRUE(host);
    ::kill(host->pid, SIGKILL);
    ASSERT_TRUE(eventually([&] { return ended(State::disconnected); }));
    EXPECT_FALSE(service->activeTurn(kProject));
    const auto again = service->startConversationTurn(start("request-2", "hello"));
    ASSERT_TRUE(again.runtimeTurnID);
    ASSERT_TRUE(eventually([&] { return ended(State::completed); }));
}

// Stop always ends a turn the host holds, even one Codex no longer knows (it refuses the
// interrupt): the turn ends as cancelled, with no failure, and the next message is answered.
TEST_F(ConversationHostTest, StopEndsATurnCodexNoLongerKnows) {
    const auto turn = service->startConversationTurn(start("request-1", "finished"));
    ASSERT_TRUE(turn.runtimeTurnID);
    ASSERT_TRUE(eventually([&] { return lastTurn().state == State::running; }));
    const auto stopped =
        service->cancelConversationTurn({kProject, "cancel-1", *turn.runtimeTurnID});
    EXPECT_TRUE(stopped.cancellationRequested);
    ASSERT_TRUE(eventually([&] { return ended(State::cancelled); }));
    EXPECT_FALSE(lastTurn().failure);
    service->startConversationTurn(start("request-2", "hello"));
    ASSERT_TRUE(eventually([&] { return ended(State::completed); }));
    EXPECT_EQ(stored().messages.back().text, "Hello there");
}

// Only Codex ends a turn: an interrupt refused as overloaded leaves the turn live (Stop reports
// no cancellation), and what Codex then says of it is stored.
TEST_F(ConversationHostTest, AnInterruptCodexRefusesAsBusyLeavesTheTurnToCodex) {
    const auto events = service->observeConversationEvents({kProject});
    const auto turn = service->startConversationTurn(start("request-1", "busy"));
    ASSERT_TRUE(turn.runtimeTurnID);
    ASSERT_TRUE(eventually([&] { return lastTurn().state == State::running; }));
    const auto stopped =
        service->cancelConversationTurn({kProject, "cancel-1", *turn.runtimeTurnID});
    EXPECT_FALSE(stopped.cancellationRequested);
    ASSERT_TRUE(eventually([&] { return ended(State::completed); }));
    EXPECT_FALSE(lastTurn().failure);
    EXPECT_EQ(stored().messages.back().text, "Finished anyway.");
    // Nothing says Codex confirmed a stop it refused.
    while (auto event = events->next()) {
        EXPECT_NE(event->turnEndWait, agent::RuntimeTurnEndWait::hostReport);
        if (event->kind == ProjectConversationEventKind::turnCompleted) {
            break;
        }
    }
}

// Stop pressed again while the end of the stopped turn waits for another program's hold of the
// project lock is taken without ending the turn early: it stays stopping, with no watchdog, until
// the host reports the end once the lock is free.
TEST_F(ConversationHostTest, AStopAgainWhileTheEndWaitsForTheProjectLockLeavesTheEndToTheHost) {
    const fs::path locks =
        environment.libraryFolder() / std::string(repository::ProjectLibraryLayout::kLocksFolder);
    fs::create_directories(locks);
    const auto events = service->observeConversationEvents({kProject});
    const auto turn = service->startConversationTurn(start("request-1", "wait"));
    ASSERT_TRUE(turn.runtimeTurnID);
    ASSERT_TRUE(eventually([&] { return lastTurn().state == State::running; }));
    std::optional<support::FileLock> held =
        support::FileLock::acquireExclusive(locks / (kProject + ".lock"));
    ASSERT_TRUE(held);
    EXPECT_TRUE(service->cancelConversationTurn({kProject, "cancel-1", *turn.runtimeTurnID})
                    .cancellationRequested);
    bool waiting = false;
    while (auto event = events->next()) {
        if (event->turnEndWait == agent::RuntimeTurnEndWait::projectLock) {
            waiting = true;
            break;
        }
    }
    ASSERT_TRUE(waiting);
    EXPECT_TRUE(service->cancelConversationTurn({kProject, "cancel-2", *turn.runtimeTurnID})
                    .cancellationRequested);
    EXPECT_FALSE(service->hasCancellationWatchdog(kProject));
    EXPECT_FALSE(eventually([&] { return !service->activeTurn(kProject); }, 2s));
    EXPECT_EQ(lastTurn().state, State::running);
    held.reset();
    ASSERT_TRUE(eventually([&] { return ended(State::cancelled); }));
    EXPECT_FALSE(lastTurn().failure);
}

// A message sent while Codex still runs a turn Mirel ended joins that turn (Codex's turn/start
// answer names it): its answer and end reach the new turn, which completes.
TEST_F(ConversationHostTest, AMessageJoiningATurnCodexStillRunsIsAnswered) {
    const auto turn = service->startConversationTurn(start("request-1", "relayed"));
    ASSERT_TRUE(eventually([&] { return lastTurn().state == State::running; }));
    service->cancelConversationTurn({kProject, "cancel-1", *turn.runtimeTurnID});
    ASSERT_TRUE(eventually([&] { return ended(State::cancelled); }));
    const auto joined = service->startConversationTurn(start("request-2", "hello"));
    EXPECT_EQ(joined.runtimeTurnID, turn.runtimeTurnID);
    ASSERT_TRUE(eventually([&] { return ended(State::completed); }));
    EXPECT_EQ(stored().turns.size(), 2U);
    EXPECT_EQ(stored().turns.front().state, State::cancelled);
    EXPECT_EQ(stored().messages.back().text, "Joined: hello");
    service->startConversationTurn(start("request-3", "again"));
    ASSERT_TRUE(eventually([&] { return ended(State::completed); }));
    EXPECT_EQ(stored().messages.back().text, "Hello there");
}

// Stop answered by Codex with -32600 while it still streams and goes on with the turn: the panel's
// end holds. The turn stays stopped with what it streamed before, the rest Codex writes is not
// stored.
TEST_F(ConversationHostTest, ATurnStoppedOnARefusedInterruptStaysStoppedWhatCodexDoes) {
    const auto turn = service->startConversationTurn(start("request-1", "relayed stream"));
    ASSERT_TRUE(eventually([&] { return lastTurn().state == State::running; }));
    service->cancelConversationTurn({kProject, "cancel-1", *turn.runtimeTurnID});
    ASSERT_TRUE(eventually([&] { return ended(State::cancelled); }));
    // Codex writes on and completes the turn a moment later; the next message is answered.
    service->startConversationTurn(start("request-2", "hello"));
    ASSERT_TRUE(eventually([&] { return ended(State::completed); }));
    const auto messages = stored().messages;
    EXPECT_EQ(stored().turns.front().state, State::cancelled);
    for (const auto& message : messages) {
        EXPECT_EQ(message.text.find("to the left"), std::string::npos) << message.text;
    }
}

// A retry Codex makes after losing the model connection leaves its final answer as the turn's
// last word; the abandoned first attempt is not stored.
TEST_F(ConversationHostTest, TheRetriedAnswerIsTheTurnsLastWord) {
    service->startConversationTurn(start("request-1", "retry"));
    ASSERT_TRUE(eventually([&] { return ended(State::completed); }));
    const auto messages = stored().messages;
    ASSERT_EQ(messages.size(), 2U);
    EXPECT_EQ(messages.back().text, "Final answer.");
    EXPECT_FALSE(messages.back().unfinished);
}

// Guidance that arrives just as its turn ends says so in plain words: it ran nowhere, nothing of
// it is stored, the same request is not called an unknown outcome, and the text can go as a new
// message.
TEST_F(ConversationHostTest, GuidanceAtTheTurnsEndIsRefusedInPlainWords) {
    const auto turn = service->startConversationTurn(start("request-1", "ending"));
    ASSERT_TRUE(eventually([&] { return lastTurn().state == State::running; }));
    const SteerProjectConversationTurnRequest steer{kProject, "steer-1", *turn.runtimeTurnID,
                                                    "Use the tablet"};
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            service->steerConversationTurn(steer);
            FAIL() << attempt;
        } catch (const ProjectConversationFailure& failure) {
            EXPECT_EQ(failure.code, ProjectConversationFailure::Code::turnNotActive) << attempt;
            EXPECT_EQ(failure.message, "The turn ended before your guidance could join it.");
            EXPECT_TRUE(failure.projectUnchanged);
        }
    }
    ASSERT_TRUE(eventually([&] { return ended(State::completed); }));
    const auto snapshot = stored();
    EXPECT_FALSE(snapshot.commandReceipt(ProjectConversationCommandKind::steerTurn, "steer-1"));
    for (const auto& message : snapshot.messages) {
        EXPECT_NE(message.requestID, "steer-1");
    }
    service->startConversationTurn(start("request-2", "Use the tablet"));
    ASSERT_TRUE(eventually([&] { return ended(State::completed); }));
}

// The real Codex CLI from npm, answering from a scripted model service on a loopback port, through
// a relay that alters single answers (its mode) and logs every line; Codex retries a failed model
// request `retries` times. Every wait is bounded.
class RealCodexTest : public ConversationHostTest {
protected:
    ~RealCodexTest() override {
        ::unsetenv("CODEX_HOME");
        if (model != nullptr) {
            ::pclose(model);  // its input closes and it ends
        }
    }
    void useRealCodex(const std::string& relayMode, int retries = 0) {
        const fs::path support = fs::path(MIREL_FAKE_CODEX).parent_path();
        const std::string serve = "python3 " + (support / "scripted_model_service.py").string() +
                                  " " + portFile.string() + " 60 0.1";
        // Close-on-exec, so the host and Codex started later do not hold its input open.
        model = ::popen(serve.c_str(), "we");
        ASSERT_NE(model, nullptr);
        ASSERT_TRUE(eventually([&] { return fs::exists(portFile); }));
        std::string port;
        std::ifstream(portFile) >> port;
        const fs::path codexHome = environment.root() / "codex-home";
        fs::create_directories(codexHome);
        // The host reads the model provider's address there too: the one loopback address the
        // bounds let Codex reach.
        ::setenv("CODEX_HOME", codexHome.c_str(), 1);
        std::ofstream(codexHome / "config.toml")
            << "model = \"gpt-test\"\nmodel_provider = \"scripted\"\n"
               "[model_providers.scripted]\nname = \"scripted\"\n"
               "base_url = \"http://127.0.0.1:"
            << port
            << "/v1\"\nwire_api = \"responses\"\nenv_key = \"MIREL_TEST_MODEL_KEY\"\n"
               "request_max_retries = "
            << retries << "\nstream_max_retries = " << retries << "\n";
        const fs::path wrapper = environment.root() / "bin" / "codex";
        std::ofstream(wrapper) << "#!/bin/sh\nCODEX_HOME=" << codexHome.string()
                               << " MIREL_TEST_MODEL_KEY=local MIREL_RELAY_MODE=" << relayMode
                               << " MIREL_RELAY_LOG=" << relayLog().string() << " exec python3 "
                               << (support / "codex_interrupt_relay.py").string() << " "
                               << MIREL_NPM_CODEX << " \"$@\"\n";
        fs::permissions(wrapper, fs::perms::owner_all);
    }
    // Whether a delta of `turnID` arrives within a minute.
    bool streams(agent::ConversationEventStream& events, const std::string& turnID) {
        std::stop_source giveUp;
        std::jthread deadline([&giveUp](std::stop_token cancelled) {
            std::mutex mutex;
            std::condition_variable_any never;
            std::unique_lock lock(mutex);
            if (!never.wait_for(lock, cancelled, 60s, [] { return false; })) {
                giveUp.request_stop();
            }
        });
        while (auto event = events.next(giveUp.get_token())) {
            if (event->kind == ProjectConversationEventKind::assistantTextDelta &&
                event->runtimeTurnID == turnID) {
                return true;
            }
        }
        return false;
    }
    // The project as a valid document at revision 3, which the scripted scene change expects.
    void writeValidProject() {
        std::string document = mirel::testing::readFixture("Scene/Document/minimal.json");
        const auto replace = [&](const std::string& from, const std::string& to) {
            document.replace(document.find(from), from.size(), to);
        };
        replace("\"projectID\": \"project_minimal\"", "\"projectID\": \"" + kProject + "\"");
        replace("\"revision\": 0", "\"revision\": 3");
        std::ofstream(projectFile(), std::ios::binary | std::ios::trunc) << document;
    }
    fs::path projectFile() const {
        return environment.libraryFolder() / (kProject + ".mirel") / "project.json";
    }
    static std::string readText(const fs::path& file) {
        std::ifstream stream(file, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(stream)), {});
    }
    fs::path relayLog() const { return environment.root() / "relay.log"; }
    // The outputs of the tool calls Codex sent back to the model service, one a line.
    std::string toolOutputs() const { return readText(portFile.string() + ".log"); }

    fs::path portFile = environment.root() / "model-port";
    FILE* model = nullptr;
};

// With the real Codex CLI from npm, answering from a scripted model service on a loopback port,
// through a relay that refuses the first interrupt as an overloaded Codex does: Stop leaves the
// turn to Codex, which finishes it, and its whole answer is stored; a Stop Codex carries out
// keeps the text already streamed.
TEST_F(RealCodexTest, TheRealCodexFinishesATurnWhoseInterruptItRefused) {
    if (!fs::exists(MIREL_NPM_CODEX)) {
        GTEST_SKIP() << "The Codex CLI from npm is not installed.";
    }
    ASSERT_NO_FATAL_FAILURE(useRealCodex("overloaded"));
    auto events = service->observeConversationEvents({kProject});
    const auto turn = service->startConversationTurn(start("request-real", "Say sixty words."));
    ASSERT_TRUE(turn.runtimeTurnID);
    ASSERT_TRUE(streams(*events, *turn.runtimeTurnID)) << agent::wireValue(lastTurn().state);
    const auto stopped =
        service->cancelConversationTurn({kProject, "cancel-real", *turn.runtimeTurnID});
    EXPECT_FALSE(stopped.cancellationRequested);
    EXPECT_TRUE(service->activeTurn(kProject));
    ASSERT_TRUE(eventually([&] { return ended(State::completed); }, 60s));
    EXPECT_FALSE(lastTurn().failure);
    const auto answer = stored().messages.back();
    EXPECT_EQ(answer.role, ProjectConversationMessageRole::assistant);
    EXPECT_TRUE(answer.text.starts_with("word0 word1")) << answer.text;
    EXPECT_NE(answer.text.find("word59"), std::string::npos) << answer.text;
    EXPECT_FALSE(answer.unfinished);

    // The next interrupt reaches Codex: the turn stops and keeps what it streamed.
    const auto next = service->startConversationTurn(start("request-real-2", "Again."));
    ASSERT_TRUE(next.runtimeTurnID);
    ASSERT_TRUE(streams(*events, *next.runtimeTurnID));
    EXPECT_TRUE(service->cancelConversationTurn({kProject, "cancel-real-2", *next.runtimeTurnID})
                    .cancellationRequested);
    ASSERT_TRUE(eventually([&] { return ended(State::cancelled); }, 60s));
    const auto kept = stored().messages.back();
    EXPECT_EQ(kept.role, ProjectConversationMessageRole::assistant);
    EXPECT_TRUE(kept.text.starts_with("word0")) << kept.text;
    EXPECT_TRUE(kept.unfinished);
}

// Stop answered with -32600 "no active turn to interrupt" while the real Codex runs the turn on:
// the turn stays stopped, and the scene change Codex asks for afterwards is refused in words it
// reads, so the project stays as it was when the panel said Stopped.
TEST_F(RealCodexTest, ARefusedInterruptLeavesTheProjectAsTheStopLeftIt) {
    if (!fs::exists(MIREL_NPM_CODEX)) {
        GTEST_SKIP() << "The Codex CLI from npm is not installed.";
    }
    writeValidProject();
    const std::string before = readText(projectFile());
    ASSERT_NO_FATAL_FAILURE(useRealCodex("inactive"));
    auto events = service->observeConversationEvents({kProject});
    const auto turn = service->startConversationTurn(start("request-real", "Apply once released."));
    ASSERT_TRUE(turn.runtimeTurnID);
    ASSERT_TRUE(streams(*events, *turn.runtimeTurnID));
    service->cancelConversationTurn({kProject, "cancel-real", *turn.runtimeTurnID});
    ASSERT_TRUE(eventually([&] { return ended(State::cancelled); }, 60s));
    // Codex streams on and calls the scene tool once the model service is released.
    std::ofstream(portFile.string() + ".gate");
    ASSERT_TRUE(eventually([&] { return !toolOutputs().empty(); }, 60s)) << readText(relayLog());
    EXPECT_NE(toolOutputs().find("Mirel has ended this turn"), std::string::npos) << toolOutputs();
    EXPECT_EQ(readText(projectFile()), before);
    EXPECT_EQ(lastTurn().state, State::cancelled);
    // The next message is answered, whether it joins what Codex still runs or starts anew.
    service->startConversationTurn(start("request-real-2", "Say it again."));
    ASSERT_TRUE(eventually([&] { return ended(State::completed); }, 60s));
    EXPECT_EQ(stored().turns.front().state, State::cancelled);
    EXPECT_EQ(readText(projectFile()), before);
}

// The real Codex asks to run a command outside its sandbox with a reason that does not say what
// it does: the approval carries the command in full and the folder it runs in beside the reason,
// and a refused command changes nothing.
TEST_F(RealCodexTest, TheRealCodexsCommandApprovalCarriesTheCommand) {
    if (!fs::exists(MIREL_NPM_CODEX)) {
        GTEST_SKIP() << "The Codex CLI from npm is not installed.";
    }
    ASSERT_NO_FATAL_FAILURE(useRealCodex("none"));
    auto events = service->observeConversationEvents({kProject});
    service->startConversationTurn(start("request-command", "Run a command."));
    std::optional<agent::RuntimeApprovalPrompt> approval;
    std::stop_source giveUp;
    std::jthread deadline([&giveUp](std::stop_token cancelled) {
        std::mutex mutex;
        std::condition_variable_any never;
        std::unique_lock lock(mutex);
        if (!never.wait_for(lock, cancelled, 60s, [] { return false; })) {
            giveUp.request_stop();
        }
    });
    while (auto event = events->next(giveUp.get_token())) {
        if (event->kind == ProjectConversationEventKind::approvalRequested && event->approval) {
            approval = event->approval;
            break;
        }
    }
    ASSERT_TRUE(approval) << readText(relayLog());
    EXPECT_EQ(approval->kind, agent::RuntimeApprovalKind::commandExecution);
    ASSERT_TRUE(approval->command) << readText(relayLog());
    EXPECT_NE(approval->command->find("printf"), std::string::npos) << *approval->command;
    EXPECT_NE(approval->command->find("turn-state.json"), std::string::npos) << *approval->command;
    ASSERT_TRUE(approval->workingDirectory);
    EXPECT_NE(approval->workingDirectory->find("AgentWorkspaces"), std::string::npos);
    EXPECT_EQ(approval->summary, "Refresh the turn state file");
    service->respondToConversationApproval(
        {kProject, "answer-command", approval->id, {agent::RuntimeApprovalDecision::cancel}});
    ASSERT_TRUE(eventually([&] { return !service->activeTurn(kProject); }, 60s))
        << readText(relayLog());
    for (const auto& entry : fs::recursive_directory_iterator(environment.root())) {
        EXPECT_NE(entry.path().filename(), "turn-state.json") << entry.path();
    }
}

// The real Codex runs a command outside its sandbox once the person allows it, yet within the
// bounds Mirel starts it in: the command's write into the project is refused by the file system,
// and the detached job it starts (holding a lock while it sleeps, then writing a file in a folder
// it may write) is gone when the turn's end is stored, so it writes nothing afterwards; the
// helper's commits of the next turn still land.
TEST_F(RealCodexTest, AnAllowedEscalatedCommandNeitherWritesTheProjectNorOutlivesItsTurn) {
    if (!fs::exists(MIREL_NPM_CODEX)) {
        GTEST_SKIP() << "The Codex CLI from npm is not installed.";
    }
    writeValidProject();
    const std::string before = readText(projectFile());
    const fs::path job = environment.root() / "job";
    fs::create_directories(job);
    std::ofstream(job / "job.sh") << "flock \"$1/held\" sh -c 'touch \"$1/started\"; sleep 60; "
                                     "touch \"$1/late\"' sh \"$1\"\n";
    const std::string command =
        "setsid sh " + (job / "job.sh").string() + " " + job.string() +
        " </dev/null >/dev/null 2>&1 & while [ ! -e " + (job / "started").string() +
        " ]; do sleep 0.05; done; printf broken > " + projectFile().string();
    ASSERT_NO_FATAL_FAILURE(useRealCodex("none"));
    auto events = service->observeConversationEvents({kProject});
    service->startConversationTurn(start("request-escalated", "Escalate: " + command));
    std::optional<agent::RuntimeApprovalPrompt> approval;
    std::stop_source giveUp;
    std::jthread deadline([&giveUp](std::stop_token cancelled) {
        std::mutex mutex;
        std::condition_variable_any never;
        std::unique_lock lock(mutex);
        if (!never.wait_for(lock, cancelled, 60s, [] { return false; })) {
            giveUp.request_stop();
        }
    });
    while (auto event = events->next(giveUp.get_token())) {
        if (event->kind == ProjectConversationEventKind::approvalRequested && event->approval) {
            approval = event->approval;
            break;
        }
    }
    ASSERT_TRUE(approval) << readText(relayLog());
    service->respondToConversationApproval(
        {kProject, "answer-escalated", approval->id, {agent::RuntimeApprovalDecision::accept}});
    ASSERT_TRUE(eventually([&] { return !service->activeTurn(kProject); }, 60s))
        << readText(relayLog());
    EXPECT_EQ(lastTurn().state, State::completed);
    EXPECT_TRUE(fs::exists(job / "started")) << toolOutputs();
    EXPECT_NE(toolOutputs().find("Read-only file system"), std::string::npos) << toolOutputs();
    EXPECT_EQ(readText(projectFile()), before);
    // The job no longer holds its lock: it is gone, and its late write never comes.
    const int held = ::open((job / "held").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    EXPECT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0) << "the job outlived its turn";
    ::close(held);
    EXPECT_FALSE(fs::exists(job / "late"));

    // The helper Codex started survives the turn's end, and its commits still land.
    service->startConversationTurn(start("request-apply", "Apply now."));
    ASSERT_TRUE(eventually([&] { return !service->activeTurn(kProject); }, 60s));
    EXPECT_NE(toolOutputs().find("\"revision\":4"), std::string::npos) << toolOutputs();
}

// With the real Codex CLI, a helper commit that another holder of the project lock holds up for
// longer than the cancellation deadline: the stopped turn stays stopping past the deadline (its
// session is not closed, nothing is taken for lost), ends as cancelled once the lock is free, and
// the commit lands before the stored end or never: nothing changes the project afterwards.
TEST_F(RealCodexTest, AHelperCommitHeldPastTheCancellationDeadlineEndsTheTurnTruthfully) {
    if (!fs::exists(MIREL_NPM_CODEX)) {
        GTEST_SKIP() << "The Codex CLI from npm is not installed.";
    }
    writeValidProject();
    ProjectConversationService::Options options;
    options.cancellationDeadline = 2s;
    service = ProjectConversationService::make(store, provider, attachments, options);
    ASSERT_NO_FATAL_FAILURE(useRealCodex("none"));
    auto events = service->observeConversationEvents({kProject});
    const auto turn = service->startConversationTurn(start("request-held", "Apply once released."));
    ASSERT_TRUE(turn.runtimeTurnID);
    ASSERT_TRUE(streams(*events, *turn.runtimeTurnID));
    // Another program takes the project lock; then the model asks for the scene change.
    const fs::path locks =
        environment.libraryFolder() / std::string(repository::ProjectLibraryLayout::kLocksFolder);
    fs::create_directories(locks);
    std::optional<support::FileLock> held =
        support::FileLock::acquireExclusive(locks / (kProject + ".lock"));
    ASSERT_TRUE(held);
    std::ofstream(portFile.string() + ".gate");
    // The scene tool's call is under way: its commit waits for the lock.
    std::stop_source giveUp;
    std::jthread deadline([&giveUp](std::stop_token cancelled) {
        std::mutex mutex;
        std::condition_variable_any never;
        std::unique_lock lock(mutex);
        if (!never.wait_for(lock, cancelled, 60s, [] { return false; })) {
            giveUp.request_stop();
        }
    });
    bool calling = false;
    while (auto event = events->next(giveUp.get_token())) {
        if (event->kind == ProjectConversationEventKind::toolStarted &&
            event->runtimeTurnID == turn.runtimeTurnID) {
            calling = true;
            break;
        }
    }
    ASSERT_TRUE(calling) << readText(relayLog());
    EXPECT_TRUE(service->cancelConversationTurn({kProject, "cancel-held", *turn.runtimeTurnID})
                    .cancellationRequested);
    // Twice the deadline: the turn is still stopping, and nothing says it was lost.
    EXPECT_FALSE(eventually([&] { return !service->activeTurn(kProject); }, 4s));
    EXPECT_FALSE(stored().turns.back().failure);
    held.reset();
    ASSERT_TRUE(eventually([&] { return ended(State::cancelled); }, 60s)) << readText(relayLog());
    EXPECT_FALSE(lastTurn().failure);
    const std::string atTheEnd = readText(projectFile());
    // The next turn is answered; nothing of the stopped one lands meanwhile or after.
    service->startConversationTurn(start("request-next", "Say it again."));
    ASSERT_TRUE(eventually([&] { return ended(State::completed); }, 60s));
    EXPECT_EQ(readText(projectFile()), atTheEnd);
}

// A tool call of the turn Mirel stopped (the interrupt answered with -32600, so the real Codex runs
// it on) made while the next message's turn/start still waits for its answer is refused: the
// host's word names the stopped turn as ended until the answer names the live one.
TEST_F(RealCodexTest, AStoppedTurnsToolCallIsRefusedWhileTheNextTurnStarts) {
    if (!fs::exists(MIREL_NPM_CODEX)) {
        GTEST_SKIP() << "The Codex CLI from npm is not installed.";
    }
    writeValidProject();
    const std::string before = readText(projectFile());
    ASSERT_NO_FATAL_FAILURE(useRealCodex("inactive-hold-start"));
    auto events = service->observeConversationEvents({kProject});
    const auto turn = service->startConversationTurn(start("request-real", "Apply once released."));
    ASSERT_TRUE(turn.runtimeTurnID);
    ASSERT_TRUE(streams(*events, *turn.runtimeTurnID));
    service->cancelConversationTurn({kProject, "cancel-real", *turn.runtimeTurnID});
    ASSERT_TRUE(eventually([&] { return ended(State::cancelled); }, 60s));
    auto next = std::async(std::launch::async, [&] {
        return service->startConversationTurn(start("request-real-2", "Say it again."));
    });
    const auto starts = [&] {
        const std::string log = readText(relayLog());
        std::size_t count = 0;
        for (auto at = log.find("> {\"id\""); at != std::string::npos;
             at = log.find("> {\"id\"", at + 1)) {
            const auto end = log.find('\n', at);
            count +=
                log.substr(at, end - at).find("\"method\":\"turn/start\"") != std::string::npos;
        }
        return count;
    };
    ASSERT_TRUE(eventually([&] { return starts() == 2; }, 60s)) << readText(relayLog());
    // Codex's model service is released: the stopped turn calls the scene tool now.
    std::ofstream(portFile.string() + ".gate");
    ASSERT_EQ(next.wait_for(90s), std::future_status::ready) << readText(relayLog());
    ASSERT_NO_THROW(next.get()) << readText(relayLog());
    ASSERT_TRUE(eventually([&] { return !service->activeTurn(kProject); }, 60s))
        << readText(relayLog());
    const std::string log = readText(relayLog());
    EXPECT_NE(log.find("Mirel has ended this turn"), std::string::npos) << log;
    EXPECT_EQ(readText(projectFile()), before);
    EXPECT_EQ(stored().turns.front().state, State::cancelled);
}

// A message sent while the real Codex runs on a turn Mirel stopped (the interrupt answered with
// -32600) joins that turn: Codex's turn/start answer names it, the answer to the message completes
// the new turn, and the stopped turn's unfinished reply, which Codex drops for the new message,
// changes nothing.
TEST_F(RealCodexTest, AMessageJoiningATurnTheRealCodexRunsOnIsAnswered) {
    if (!fs::exists(MIREL_NPM_CODEX)) {
        GTEST_SKIP() << "The Codex CLI from npm is not installed.";
    }
    writeValidProject();
    const std::string before = readText(projectFile());
    ASSERT_NO_FATAL_FAILURE(useRealCodex("inactive"));
    auto events = service->observeConversationEvents({kProject});
    const auto turn = service->startConversationTurn(start("request-real", "Apply once released."));
    ASSERT_TRUE(turn.runtimeTurnID);
    ASSERT_TRUE(streams(*events, *turn.runtimeTurnID));
    service->cancelConversationTurn({kProject, "cancel-real", *turn.runtimeTurnID});
    ASSERT_TRUE(eventually([&] { return ended(State::cancelled); }, 60s));
    const auto joined = service->startConversationTurn(start("request-real-2", "Say it again."));
    EXPECT_EQ(joined.runtimeTurnID, turn.runtimeTurnID) << readText(relayLog());
    ASSERT_TRUE(eventually([&] { return ended(State::completed); }, 60s)) << readText(relayLog());
    const auto snapshot = stored();
    ASSERT_EQ(snapshot.turns.size(), 2U);
    EXPECT_EQ(snapshot.turns.front().state, State::cancelled);
    const auto& answer = snapshot.messages.back();
    EXPECT_EQ(answer.role, ProjectConversationMessageRole::assistant);
    EXPECT_TRUE(answer.text.starts_with("word0 word1")) << answer.text;
    EXPECT_NE(answer.text.find("word59"), std::string::npos) << answer.text;
    EXPECT_FALSE(answer.unfinished);
    EXPECT_EQ(readText(projectFile()), before);
}

// A turn the real Codex completed with a message over the line limit ends completed, with a note
// under its answer and no failure: a first message the relay pads to 9 MB, after which the scene
// change made in the turn stands, and a 9 MB answer, which Codex repeats in the turn's end.
TEST_F(RealCodexTest, AnOversizedMessageLeavesATurnTheRealCodexCompletedCompleted) {
    if (!fs::exists(MIREL_NPM_CODEX)) {
        GTEST_SKIP() << "The Codex CLI from npm is not installed.";
    }
    writeValidProject();
    ASSERT_NO_FATAL_FAILURE(useRealCodex("pad"));
    const auto endsCompletedWithANote = [&](const std::string& answer) {
        ASSERT_TRUE(eventually([&] { return !service->activeTurn(kProject); }, 60s));
        EXPECT_EQ(lastTurn().state, State::completed);
        EXPECT_FALSE(lastTurn().failure);
        const auto messages = stored().messages;
        ASSERT_GE(messages.size(), 3U);
        EXPECT_EQ(messages.back().role, ProjectConversationMessageRole::notice);
        EXPECT_EQ(messages.back().text,
                  "Codex sent a message larger than 8 MiB, so part of this turn is not shown.");
        const auto& last = messages[messages.size() - 2];
        EXPECT_EQ(last.role, ProjectConversationMessageRole::assistant);
        EXPECT_TRUE(last.text.starts_with(answer)) << last.text.substr(0, 80);
        EXPECT_FALSE(last.unfinished);
    };
    service->startConversationTurn(start("request-padded", "Apply now."));
    ASSERT_NO_FATAL_FAILURE(endsCompletedWithANote("Done."));
    EXPECT_NE(toolOutputs().find("\"revision\":4"), std::string::npos) << toolOutputs();
    std::string project = readText(projectFile());
    std::erase(project, ' ');
    EXPECT_NE(project.find("\"duration\":7"), std::string::npos) << project;

    service->startConversationTurn(start("request-large", "Say a lot."));
    ASSERT_NO_FATAL_FAILURE(endsCompletedWithANote("aaaa"));
    EXPECT_EQ(stored().turns.size(), 2U);
}

// The model service drops the connection mid-answer, or answers 503, and the real Codex retries:
// the retried answer is the turn's last word, and the abandoned attempt is not stored after it.
TEST_F(RealCodexTest, TheRealCodexsRetriedAnswerIsTheTurnsLastWord) {
    if (!fs::exists(MIREL_NPM_CODEX)) {
        GTEST_SKIP() << "The Codex CLI from npm is not installed.";
    }
    ASSERT_NO_FATAL_FAILURE(useRealCodex("none", 1));
    const std::pair<std::string, std::string> cases[] = {{"request-dropped", "Retry me."},
                                                         {"request-503", "Fail once."}};
    for (const auto& [requestID, prompt] : cases) {
        SCOPED_TRACE(prompt);
        service->startConversationTurn(start(requestID, prompt));
        ASSERT_TRUE(eventually(
            [&] { return lastTurn().requestID == requestID && !service->activeTurn(kProject); },
            60s));
        EXPECT_EQ(lastTurn().state, State::completed) << readText(relayLog());
        EXPECT_FALSE(lastTurn().failure);
        const auto messages = stored().messages;
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages.back().role, ProjectConversationMessageRole::assistant);
        EXPECT_EQ(messages.back().text, "Final answer.") << readText(relayLog());
        EXPECT_FALSE(messages.back().unfinished);
    }
}

// Guidance for the real Codex: sent while the turn streams, it joins the turn; reaching Codex just
// after it ended the turn (the relay holds the turn's end until Codex has answered it), it is
// refused in plain words, known to have run nowhere, and the text goes as a new message.
TEST_F(RealCodexTest, GuidanceTheRealCodexGetsIsJoinedOrRefusedInPlainWords) {
    if (!fs::exists(MIREL_NPM_CODEX)) {
        GTEST_SKIP() << "The Codex CLI from npm is not installed.";
    }
    ASSERT_NO_FATAL_FAILURE(useRealCodex("hold-end"));
    auto events = service->observeConversationEvents({kProject});
    const auto turn = service->startConversationTurn(start("request-real", "Say a few words."));
    ASSERT_TRUE(turn.runtimeTurnID);
    ASSERT_TRUE(streams(*events, *turn.runtimeTurnID));
    EXPECT_TRUE(
        service->steerConversationTurn({kProject, "steer-joined", *turn.runtimeTurnID, "Be brief."})
            .accepted);
    ASSERT_TRUE(eventually(
        [&] {
            return readText(relayLog()).find("\"method\":\"turn/completed\"") != std::string::npos;
        },
        60s))
        << readText(relayLog());
    ASSERT_TRUE(service->activeTurn(kProject));
    const SteerProjectConversationTurnRequest late{kProject, "steer-late", *turn.runtimeTurnID,
                                                   "Use the tablet"};
    try {
        service->steerConversationTurn(late);
        ADD_FAILURE() << "guidance after the turn's end was accepted";
    } catch (const ProjectConversationFailure& failure) {
        EXPECT_EQ(failure.code, ProjectConversationFailure::Code::turnNotActive)
            << failure.message << "\n"
            << readText(relayLog());
        EXPECT_EQ(failure.message, "The turn ended before your guidance could join it.");
        EXPECT_TRUE(failure.projectUnchanged);
    }
    ASSERT_TRUE(eventually([&] { return ended(State::completed); }, 60s));
    auto snapshot = stored();
    EXPECT_TRUE(snapshot.commandReceipt(ProjectConversationCommandKind::steerTurn, "steer-joined"));
    EXPECT_FALSE(snapshot.commandReceipt(ProjectConversationCommandKind::steerTurn, "steer-late"));
    EXPECT_EQ(std::count_if(snapshot.messages.begin(), snapshot.messages.end(),
                            [](const auto& m) { return m.requestID == "steer-joined"; }),
              1);
    EXPECT_EQ(std::count_if(snapshot.messages.begin(), snapshot.messages.end(),
                            [](const auto& m) { return m.requestID == "steer-late"; }),
              0);
    service->startConversationTurn(start("request-real-2", "Use the tablet"));
    ASSERT_TRUE(eventually([&] { return ended(State::completed); }, 60s));
    snapshot = stored();
    EXPECT_EQ(snapshot.turns.size(), 2U);
    EXPECT_EQ(snapshot.messages.back().role, ProjectConversationMessageRole::assistant);
    EXPECT_FALSE(snapshot.messages.back().unfinished);
}

// Stop that reaches the real Codex just after it ended the turn (the relay holds the turn's end
// until Codex has answered the interrupt with -32600) ends the turn, as stopped or as completed,
// keeping the answer Codex completed whole, and the next message is answered.
TEST_F(RealCodexTest, StopTheRealCodexGetsAfterTheTurnsEndEndsTheTurn) {
    if (!fs::exists(MIREL_NPM_CODEX)) {
        GTEST_SKIP() << "The Codex CLI from npm is not installed.";
    }
    ASSERT_NO_FATAL_FAILURE(useRealCodex("hold-end"));
    const auto turn = service->startConversationTurn(start("request-real", "Say a few words."));
    ASSERT_TRUE(turn.runtimeTurnID);
    ASSERT_TRUE(eventually(
        [&] {
            return readText(relayLog()).find("\"method\":\"turn/completed\"") != std::string::npos;
        },
        60s))
        << readText(relayLog());
    ASSERT_TRUE(service->activeTurn(kProject));
    const auto stopped =
        service->cancelConversationTurn({kProject, "cancel-late", *turn.runtimeTurnID});
    ASSERT_TRUE(eventually([&] { return !service->activeTurn(kProject); }, 60s))
        << readText(relayLog());
    // Codex's end and its refusal arrive together: whichever the host reads first ends the turn,
    // and Stop says which.
    EXPECT_EQ(lastTurn().state,
              stopped.cancellationRequested ? State::cancelled : State::completed);
    EXPECT_FALSE(lastTurn().failure);
    const auto answer = stored().messages.back();
    EXPECT_EQ(answer.role, ProjectConversationMessageRole::assistant);
    EXPECT_TRUE(answer.text.starts_with("word0 word1")) << answer.text;
    EXPECT_NE(answer.text.find("word59"), std::string::npos) << answer.text;
    EXPECT_FALSE(answer.unfinished);  // Codex completed it before the Stop reached it
    service->startConversationTurn(start("request-real-2", "Again."));
    ASSERT_TRUE(eventually([&] { return ended(State::completed); }, 60s));
}

// Stop and Quit keep the text already streamed, as a lost connection keeps it, marked unfinished.
TEST_F(ConversationHostTest, StopAndQuitKeepTheStreamedText) {
    for (const bool quits : {false, true}) {
        SCOPED_TRACE(quits ? "quit" : "stop");
        auto events = service->observeConversationEvents({kProject});
        const std::string requestID = quits ? "request-quit" : "request-stop";
        const auto turn = service->startConversationTurn(start(requestID, "partial"));
        while (auto event = events->next()) {
            if (event->kind == ProjectConversationEventKind::assistantTextDelta) {
                break;
            }
        }
        if (quits) {
            service->closeConversationSession({kProject});
            EXPECT_EQ(lastTurn().state, State::disconnected);
        } else {
            service->cancelConversationTurn({kProject, "cancel-1", *turn.runtimeTurnID});
            ASSERT_TRUE(eventually([&] { return ended(State::cancelled); }));
        }
        const auto kept = stored().messages.back();
        EXPECT_EQ(kept.role, ProjectConversationMessageRole::assistant);
        EXPECT_EQ(kept.text, "Half an answer");
        EXPECT_TRUE(kept.unfinished);
    }
    EXPECT_FALSE(stored().messages.front().unfinished);
}

// No size of answer or of history makes the conversation unusable: an answer over the line limit
// fails only its own turn and keeps what was streamed; a resume whose answer is too large, or
// that Codex refuses, goes on in a fresh thread, said once in the transcript.
TEST_F(ConversationHostTest, OversizedAnswersAndHistoryLeaveTheConversationUsable) {
    // Codex completed the turn; one message too large to read whole is noted under the answer.
    service->startConversationTurn(start("request-big", "big answer"));
    ASSERT_TRUE(eventually([&] { return ended(State::completed); }, 60s));
    EXPECT_FALSE(lastTurn().failure);
    const auto big = stored().messages;
    ASSERT_GE(big.size(), 3U);
    const auto& answer = big[big.size() - 2];
    EXPECT_EQ(answer.role, ProjectConversationMessageRole::assistant);
    EXPECT_EQ(answer.text, std::string(32000, 'a'));
    EXPECT_FALSE(answer.unfinished);  // Codex finished it; reading it failed
    EXPECT_EQ(big.back().role, ProjectConversationMessageRole::notice);
    EXPECT_TRUE(big.back().id.starts_with(kTurnNoteNoticeIDPrefix));
    EXPECT_EQ(big.back().text,
              "Codex sent a message larger than 8 MiB, so part of this turn is not shown.");
    EXPECT_GT(*big.back().sequence, *answer.sequence);
    service->startConversationTurn(start("request-after-big", "hello"));
    ASSERT_TRUE(eventually([&] { return ended(State::completed); }));
    EXPECT_EQ(stored().runtimeThreadID, "thread_1");

    std::string thread = "thread_1";
    for (const std::string resume : {"12000000", "refuse"}) {
        std::ofstream(environment.resumeScript()) << resume;
        killHost();
        const std::string requestID = "request-resume-" + resume;
        service->startConversationTurn(start(requestID, "hello"));
        ASSERT_TRUE(eventually([&] { return ended(State::completed); })) << resume;
        thread += "_next";
        EXPECT_EQ(stored().runtimeThreadID, thread) << resume;
        const auto messages = stored().messages;
        const auto user = std::find_if(messages.begin(), messages.end(),
                                       [&](const auto& m) { return m.requestID == requestID; });
        ASSERT_TRUE(user != messages.begin() && user != messages.end()) << resume;
        const auto& notice = *(user - 1);
        EXPECT_EQ(notice.role, ProjectConversationMessageRole::notice) << resume;
        EXPECT_TRUE(notice.id.starts_with(kFreshThreadNoticeIDPrefix));
        EXPECT_EQ(notice.text, kFreshThreadNoticeText);
        EXPECT_EQ(messages.back().text, "Hello there");
    }
    const auto messages = stored().messages;
    EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                            [](const auto& m) {
                                return m.role == ProjectConversationMessageRole::notice &&
                                       m.id.starts_with(kFreshThreadNoticeIDPrefix);
                            }),
              2);
}

// A clean quit (each session closed, then the clients released) lets the host end soon after,
// with the idle time the application gives it.
TEST_F(ConversationHostTest, ACleanQuitLetsTheHostEndSoonAfter) {
    auto options = environment.clientOptions();
    options.hostArguments = {};
    provider = std::make_shared<agent::ProjectRuntimeConnectorProvider>(
        [this](const std::string& projectID) { return environment.bootstrap(projectID); },
        [options] { return std::make_shared<agent::MirelRuntimeHostClient>(options); });
    service = ProjectConversationService::make(store, provider, attachments);
    service->startConversationTurn(start("request-1", "hello"));
    ASSERT_TRUE(eventually([&] { return ended(State::completed); }));
    const int probe = agent::connectRuntimeSocket(environment.socketPath());
    ASSERT_GE(probe, 0);
    const auto host = agent::runtimeSocketPeer(probe);
    ::close(probe);
    ASSERT_TRUE(host);
    service->closeConversationSession({kProject});
    service.reset();
    provider.reset();
    EXPECT_TRUE(eventually([&] { return ::kill(host->pid, 0) != 0; }, 30s));
}

// Holds the service's event intake in its next write (after writing it) until released, as a slow
// disk does.
class WriteHoldingStore final : public ProjectConversationStoring {
public:
    explicit WriteHoldingStore(std::shared_ptr<ProjectConversationStoring> inner)
        : inner_(std::move(inner)) {}
    std::optional<ProjectConversationSnapshot> load(const std::string& projectID,
                                                    std::stop_token stop) override {
        return inner_->load(projectID, stop);
    }
    ProjectConversationSnapshot compareAndSwap(const ProjectConversationSnapshot& snapshot,
                                               std::uint64_t expected,
                                               std::stop_token stop) override {
        auto written = inner_->compareAndSwap(snapshot, expected, stop);
        std::unique_lock lock(mutex_);
        if (armed_) {
            armed_ = false;
            holding_ = true;
            changed_.notify_all();
            changed_.wait(lock, [&] { return !holding_; });
        }
        return written;
    }
    bool remove(const std::string& projectID) override { return inner_->remove(projectID); }
    void holdNextWrite() {
        std::lock_guard lock(mutex_);
        armed_ = true;
    }
    bool waitUntilHolding() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 20s, [&] { return holding_; });
    }
    void release() {
        std::lock_guard lock(mutex_);
        holding_ = false;
        changed_.notify_all();
    }

private:
    std::shared_ptr<ProjectConversationStoring> inner_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool armed_ = false;
    bool holding_ = false;
};

// The processes of this test's fake Codex app server.
std::vector<pid_t> fakeCodexProcesses(const fs::path& toolsLog) {
    const std::string mark = "FAKE_CODEX_TOOLS=" + toolsLog.string();
    std::vector<pid_t> found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos ||
            std::stoi(name) == ::getpid()) {
            continue;
        }
        std::ifstream environ(entry.path() / "environ");
        std::string text((std::istreambuf_iterator<char>(environ)), {});
        std::ifstream cmdline(entry.path() / "cmdline");
        std::string command((std::istreambuf_iterator<char>(cmdline)), {});
        if (text.find(mark + '\0') != std::string::npos &&
            command.find("fake_codex_app_server") != std::string::npos) {
            found.push_back(std::stoi(name));
        }
    }
    return found;
}

// Through the real connector and host: an intake held back while Codex makes tool calls faster
// than a buffer holds falls behind; the turn is then stopped at the host (Codex ends, the host
// keeps no session), stored as stopped for that reason, and the next message is answered.
TEST_F(ConversationHostTest, AnIntakeThatFellBehindStopsTheTurnAtTheHost) {
    const auto holding = std::make_shared<WriteHoldingStore>(store);
    service.reset();
    service = ProjectConversationService::make(holding, provider, attachments);
    const std::string other = "project_other";
    environment.addProject(other);
    const auto otherTurn = service->startConversationTurn(
        {other, "request-other", "wait", std::nullopt, std::nullopt, {}});
    ASSERT_TRUE(otherTurn.runtimeTurnID);
    const auto turn = service->startConversationTurn(start("request-1", "tools 4000 4000"));
    ASSERT_TRUE(turn.runtimeTurnID);
    ASSERT_TRUE(eventually([&] { return fakeCodexProcesses(environment.toolsLog()).size() == 2; }));
    // A reader of its own on the connector sees what the intake is offered meanwhile.
    const auto witness = provider->connector(kProject)->eventStream({kProject});
    holding->holdNextWrite();
    ASSERT_TRUE(holding->waitUntilHolding());
    std::size_t seen = 0;
    while (seen < 2 * agent::ProjectRuntimeConnector::kSubscriberBufferCapacity) {
        const auto batch = witness->nextBatch();
        ASSERT_TRUE(batch);
        seen += batch->events.size();
    }
    witness->cancel();
    holding->release();
    ASSERT_TRUE(eventually([&] { return ended(State::disconnected); }));
    ASSERT_TRUE(lastTurn().failure);
    EXPECT_EQ(lastTurn().failure->message,
              "Mirel fell too far behind the Codex events to follow the turn, so it stopped the "
              "turn.");
    // Only the other project's Codex runs on, its turn untouched.
    EXPECT_TRUE(eventually([&] { return fakeCodexProcesses(environment.toolsLog()).size() == 1; }));
    EXPECT_TRUE(service->activeTurn(other));
    service->cancelConversationTurn({other, "cancel-other", *otherTurn.runtimeTurnID});
    EXPECT_TRUE(eventually([&] {
        const auto record = store->load(other);
        return record && record->turns.back().state == State::cancelled &&
               !service->activeTurn(other);
    }));
    service->startConversationTurn(start("request-2", "hello"));
    ASSERT_TRUE(eventually([&] { return ended(State::completed); }));
    EXPECT_EQ(stored().messages.back().text, "Hello there");
}

// The panel's model over the same real service, connector and runtime host.
class ConversationPanelTrafficTest : public ConversationHostTest {
protected:
    ConversationPanelTrafficTest() {
        providerModel = std::make_unique<agent::AgentProviderModel>(
            std::make_shared<agent::InspectLocalCodexProviderUseCase>(
                std::make_shared<testing::ConnectedProbe>()),
            std::make_shared<agent::EnsureLocalCodexPluginUseCase>(
                std::make_shared<testing::ReadyPlugin>()));
        model = std::make_unique<WorkspaceConversationModel>(
            kProject, "Traffic", ProjectConversationUseCases::make(service, attachments),
            *providerModel, nullptr, nullptr);
    }
    ~ConversationPanelTrafficTest() override {
        bool closed = false;
        model->close([&] { closed = true; });
        workspace::testing::waitUntil([&] { return closed; }, 20s);
    }
    const ProjectConversationTurnRecord* lastShownTurn() const {
        const auto& turns = model->snapshot().turns;
        return turns.empty() ? nullptr : &turns.back();
    }

    std::unique_ptr<agent::AgentProviderModel> providerModel;
    std::unique_ptr<WorkspaceConversationModel> model;
};

// The answer the scripted server streams for "stream <count> <size>": piece i is the letter
// 'a' + i % 26, <size> times.
std::string streamedAnswer(int count, int size) {
    std::string text;
    for (int index = 0; index < count; ++index) {
        text.append(static_cast<std::size_t>(size), static_cast<char>('a' + index % 26));
    }
    return text;
}

// No rate of streamed text ends the panel's view of a turn: a burst, or a steady fast stream
// while the window thread is held busy, ends with the whole answer shown and stored, and a
// subscriber that read nothing meanwhile still holds every piece in order.
TEST_F(ConversationPanelTrafficTest, AnyStreamingRateEndsWithTheWholeAnswer) {
    struct Case {
        const char* request;
        int count;
        int size;
        std::chrono::milliseconds windowHeldBusy;
    };
    const Case cases[] = {
        {"stream 1000 23", 1000, 23, 0ms},
        {"stream 20000 1 5000", 20000, 1, 2000ms},
    };
    model->start();
    ASSERT_TRUE(workspace::testing::waitUntil(
        [&] { return model->canOpenConversation() && !model->isLoading(); }));
    for (const auto& c : cases) {
        const std::string expected = streamedAnswer(c.count, c.size);
        const auto idleReader = service->observeConversationEvents({kProject});
        std::vector<QString> shown;
        const auto watch =
            QObject::connect(model.get(), &WorkspaceConversationModel::liveAssistantTextChanged,
                             [&] { shown.push_back(model->liveAssistantText()); });
        // The turn shown last is the previous case's until the panel has taken the new one.
        const std::size_t turnsBefore = model->snapshot().turns.size();
        model->setDraft(QString::fromUtf8(c.request));
        model->submitDraft();
        std::this_thread::sleep_for(c.windowHeldBusy);
        ASSERT_TRUE(workspace::testing::waitUntil(
            [&] {
                const auto* turn = lastShownTurn();
                return model->snapshot().turns.size() > turnsBefore && turn != nullptr &&
                       turn->state == ProjectConversationTurnState::completed &&
                       !model->isTurnActive() && !model->snapshot().messages.empty() &&
                       model->snapshot().messages.back().role ==
                           ProjectConversationMessageRole::assistant;
            },
            60s))
            << c.request;
        QObject::disconnect(watch);
        EXPECT_FALSE(model->failure()) << c.request;
        EXPECT_EQ(model->snapshot().messages.back().text, expected) << c.request;
        const auto storedRecord = store->load(kProject);
        ASSERT_TRUE(storedRecord);
        EXPECT_EQ(storedRecord->messages.back().text, expected) << c.request;
        for (const QString& text : shown) {
            EXPECT_TRUE(QString::fromStdString(expected).startsWith(text)) << c.request;
        }
        std::string deltas;
        bool ended = false;
        while (!ended) {
            const auto batch = idleReader->nextBatch();
            ASSERT_TRUE(batch) << c.request;
            EXPECT_FALSE(batch->overran) << c.request;
            for (const auto& event : batch->events) {
                if (event.kind == agent::ProjectConversationEventKind::assistantTextDelta) {
                    deltas += event.text.value_or("");
                }
                ended |= event.kind == agent::ProjectConversationEventKind::turnCompleted;
            }
        }
        EXPECT_EQ(deltas, expected) << c.request;
        idleReader->cancel();
    }
}

// Stop while Codex makes 30 tool calls a second ends the panel's turn, through the real service,
// connector and host: the turn reads stopped, every tool row it shows is complete, and the stored
// conversation holds the same rows.
TEST_F(ConversationPanelTrafficTest, StopDuringThirtyToolCallsASecondEndsTheTurn) {
    model->start();
    ASSERT_TRUE(workspace::testing::waitUntil(
        [&] { return model->canOpenConversation() && !model->isLoading(); }));
    model->setDraft("tools 3000 30");
    model->submitDraft();
    ASSERT_TRUE(workspace::testing::waitUntil(
        [&] { return model->snapshot().tools.size() >= 20 && model->isTurnActive(); }, 60s));
    model->cancelActiveTurn();
    ASSERT_TRUE(workspace::testing::waitUntil(
        [&] {
            const auto* turn = lastShownTurn();
            return !model->isTurnActive() && turn != nullptr &&
                   turn->state == ProjectConversationTurnState::cancelled;
        },
        60s));
    EXPECT_FALSE(model->failure());
    const auto storedRecord = store->load(kProject);
    ASSERT_TRUE(storedRecord);
    EXPECT_EQ(storedRecord->turns.back().state, ProjectConversationTurnState::cancelled);
    EXPECT_GE(storedRecord->tools.size(), 20U);
    for (const auto& tool : storedRecord->tools) {
        EXPECT_EQ(tool.state, agent::ProjectConversationToolState::completed) << tool.id;
    }
}

// The child half of the crash test: starts a turn that keeps running and waits to be killed.
TEST_F(ConversationHostTest, CrashChild) {
    const char* folder = std::getenv("MIREL_CONVERSATION_CRASH_STORE");
    if (folder == nullptr) {
        GTEST_SKIP() << "run by SideStoreSurvivesAKilledApplication";
    }
    // The parent removes this process's own temporary folder once it has killed it.
    std::ofstream(fs::path(folder).parent_path() / "crash-child-root")
        << environment.root().string();
    auto crashStore = std::make_shared<FileProjectConversationStore>(folder);
    auto crashService = ProjectConversationService::make(crashStore, provider, attachments);
    crashService->startConversationTurn(start("request-crash", "wait"));
    for (;;) {
        std::this_thread::sleep_for(1s);
    }
}

TEST_F(ConversationHostTest, SideStoreSurvivesAKilledApplication) {
    const fs::path folder = environment.root() / "CrashConversations";
    // Spawned, not forked: this process runs threads, and a forked child may find their locks
    // held before it reaches exec.
    std::vector<std::string> environmentText{"MIREL_CONVERSATION_CRASH_STORE=" + folder.string()};
    for (char** entry = ::environ; *entry != nullptr; ++entry) {
        if (!std::string_view(*entry).starts_with("MIREL_CONVERSATION_CRASH_STORE=")) {
            environmentText.emplace_back(*entry);
        }
    }
    std::vector<char*> childEnvironment;
    for (std::string& entry : environmentText) {
        childEnvironment.push_back(entry.data());
    }
    childEnvironment.push_back(nullptr);
    std::string name = "ConversationHostTests";
    std::string filter = "--gtest_filter=ConversationHostTest.CrashChild";
    char* arguments[] = {name.data(), filter.data(), nullptr};
    pid_t child = -1;
    ASSERT_EQ(::posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, arguments,
                            childEnvironment.data()),
              0);
    FileProjectConversationStore crashStore(folder);
    ASSERT_TRUE(eventually([&] {
        try {
            const auto snapshot = crashStore.load(kProject);
            return snapshot && !snapshot->turns.empty() && snapshot->turns.back().runtimeTurnID;
        } catch (...) {
            return false;
        }
    }));
    std::string childRoot;
    std::getline(std::ifstream(environment.root() / "crash-child-root"), childRoot);
    ASSERT_TRUE(childRoot.starts_with(MIREL_TEST_SCRATCH "/mrh-")) << childRoot;
    // The child's runtime host outlives it: it ends the orphaned turn (taking the project's lock
    // in the child's library to do so) and exits soon after its last client.
    const int probe = agent::connectRuntimeSocket(fs::path(childRoot) / "run" / "host.sock");
    ASSERT_GE(probe, 0);
    const auto childHost = agent::runtimeSocketPeer(probe);
    ::close(probe);
    ASSERT_TRUE(childHost);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // A killed child leaves its temporary folder behind: removed here, once its host is gone.
    ASSERT_TRUE(eventually([&] { return ::kill(childHost->pid, 0) != 0; }, 60s));
    // It leaves no file of its session in the library's lock folder.
    for (const auto& entry : fs::directory_iterator(fs::path(childRoot) / "library" / ".locks")) {
        const std::string name = entry.path().filename().string();
        EXPECT_EQ(name.find(".agent-host-"), std::string::npos) << name;
        EXPECT_EQ(name.find(".agent-turn-"), std::string::npos) << name;
    }
    fs::remove_all(childRoot);
    // Nothing lost or doubled: one user message, one turn; a new run closes the turn as stale
    // and answers the same request from the record.
    auto crashed = std::make_shared<FileProjectConversationStore>(folder);
    auto next = ProjectConversationService::make(crashed, provider, attachments);
    const auto loaded = next->load(kProject).snapshot;
    ASSERT_EQ(loaded.messages.size(), 1U);
    ASSERT_EQ(loaded.turns.size(), 1U);
    EXPECT_EQ(loaded.turns.front().state, State::disconnected);
    const auto replay = next->startConversationTurn(start("request-crash", "wait"));
    EXPECT_TRUE(replay.replayed);
    EXPECT_EQ(next->load(kProject).snapshot.turns.size(), 1U);
}

}  // namespace
}  // namespace mirel::conversation

int main(int argc, char** argv) {
    QGuiApplication::setAttribute(Qt::AA_Use96Dpi);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
