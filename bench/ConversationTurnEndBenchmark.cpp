// How soon the panel shows a turn's end while Codex makes 30 tool calls a second: the time from
// the runtime's end of the turn (after two seconds of tool calls) to the panel's model no longer
// showing it live, over a stored conversation of no tool rows and of 1,000 (the bound), side by
// side. Everything but the runtime is the application's own: the conversation service over its
// file store, the panel's model and its transcript on the window thread.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "Conversation/FakeRuntimeConnector.h"
#include "ConversationPanel/ConnectedAgentProvider.h"
#include "Mirel/Conversation/Panel/WorkspaceConversationModel.h"
#include "Mirel/Conversation/Panel/WorkspaceConversationTranscript.h"
#include "Mirel/Conversation/Service/FileProjectConversationAttachmentStore.h"
#include "Mirel/Conversation/Service/FileProjectConversationStore.h"
#include "Mirel/Conversation/Service/ProjectConversationService.h"

namespace {

using namespace mirel;
using namespace mirel::conversation;
using Kind = agent::ProjectConversationEventKind;
using Clock = std::chrono::steady_clock;
// The stored snapshot, the panel's model, the lookup of the current runtime and the final close
// all use this one id; with a different one in any of them, the waits below would not see the
// turn.
const std::string kProject = "project_turn_end";

// A scratch folder, removed with everything in it.
struct ScratchFolder {
    ScratchFolder() {
        // mkdtemp writes the unique name over the X characters, so the pattern has to be a
        // writable array and not a pointer to a literal.
        char pattern[] = "/tmp/mirel-turn-end-XXXXXX";
        path = ::mkdtemp(pattern);
    }
    ~ScratchFolder() {
        std::error_code ignored;
        // The overload with an error code reports a failed removal without throwing a filesystem
        // error, which would end the process if it left a destructor.
        std::filesystem::remove_all(path, ignored);
    }
    std::filesystem::path path;
};

// Built at the first call and kept for the whole process, so each run of the benchmark function
// shares one application. The platform variable is set before the constructor, which reads it, and
// argc and argv are static because QApplication keeps references to them.
QApplication& application() {
    static int argc = 1;
    static char name[] = "ConversationTurnEndBenchmark";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}

// A stored conversation whose earlier turn made `tools` tool calls.
void storeEarlierTools(FileProjectConversationStore& store, int tools) {
    auto snapshot = ProjectConversationSnapshot::empty(kProject, std::chrono::system_clock::now());
    // With zero tools the snapshot is still stored, but without a turn or a message.
    if (tools > 0) {
        ProjectConversationTurnRecord turn;
        turn.id = "turn_earlier";
        turn.requestID = "request-earlier";
        turn.requestFingerprint = std::string(64, 'a');
        turn.runtimeTurnID = "runtime-earlier";
        turn.state = ProjectConversationTurnState::completed;
        turn.startedAt = snapshot.updatedAt - std::chrono::hours(1);
        turn.completedAt = snapshot.updatedAt - std::chrono::minutes(30);
        snapshot.turns.push_back(turn);
        ProjectConversationMessage message;
        message.id = "message_earlier";
        message.requestID = turn.requestID;
        message.turnID = turn.id;
        message.text = "Arrange the phones in a row.";
        message.createdAt = turn.startedAt;
        message.sequence = 1;
        snapshot.messages.push_back(message);
        for (int index = 0; index < tools; ++index) {
            agent::ProjectConversationToolSummary tool;
            tool.id = "tool_earlier_" + std::to_string(index);
            tool.turnID = turn.id;
            tool.kind = agent::ProjectConversationToolKind::mcp;
            tool.serverName = "mirel";
            tool.toolName = index % 2 == 0 ? "mirel.project.read" : "mirel.scene.apply";
            tool.state = agent::ProjectConversationToolState::completed;
            // Calls are one second apart and stay inside the turn: with 1,000 tools the last
            // starts 999 seconds in, before the turn's completion at 30 minutes.
            tool.startedAt = turn.startedAt + std::chrono::seconds(index);
            tool.completedAt = tool.startedAt;
            // The message holds sequence 1, so the tools follow it without a gap: index 0 gets 2
            // and index 999 gets 1001.
            tool.sequence = static_cast<std::uint64_t>(index + 2);
            snapshot.tools.push_back(tool);
        }
    }
    store.compareAndSwap(snapshot, 0);
}

// The started and completed events of one call are built separately and are matched by the id made
// from the index, so both must be given the same index.
agent::ProjectConversationEvent toolEvent(Kind kind, const std::string& turn, int index) {
    auto event = testing::makeEvent(kind, turn);
    agent::ProjectConversationToolSummary tool;
    tool.id = "tool_live_" + std::to_string(index);
    tool.kind = agent::ProjectConversationToolKind::mcp;
    tool.serverName = "mirel";
    tool.toolName = "mirel.scene.apply";
    tool.state = kind == Kind::toolStarted ? agent::ProjectConversationToolState::running
                                           : agent::ProjectConversationToolState::completed;
    tool.startedAt = std::chrono::system_clock::now();
    if (kind == Kind::toolCompleted) {
        tool.completedAt = tool.startedAt;
    }
    event.itemID = tool.id;
    event.tool = tool;
    return event;
}

// Each iteration builds the whole stack over a new folder, loads the panel, submits a draft and
// plays the turn from a second thread. Only the span from the runtime's end to the model showing
// it is reported; loading, the two seconds of calls and closing stay out of the figure.
void TurnEndShownDuringToolCalls(benchmark::State& state) {
    application();
    const int storedTools = static_cast<int>(state.range(0));
    constexpr int kCallsPerSecond = 30;
    double ended = 0;
    for (auto _ : state) {
        // Declared first so that it is destroyed last, after the store, the service and the model
        // that work over it.
        ScratchFolder folder;
        auto store = std::make_shared<FileProjectConversationStore>(folder.path);
        storeEarlierTools(*store, storedTools);
        auto provider = std::make_shared<testing::FakeConnectorProvider>();
        auto attachments = std::make_shared<FileProjectConversationAttachmentStore>();
        auto service = ProjectConversationService::make(store, provider, attachments);
        agent::AgentProviderModel providerModel(
            std::make_shared<agent::InspectLocalCodexProviderUseCase>(
                std::make_shared<testing::ConnectedProbe>()),
            std::make_shared<agent::EnsureLocalCodexPluginUseCase>(
                std::make_shared<testing::ReadyPlugin>()));
        WorkspaceConversationModel model(kProject, "Bench",
                                         ProjectConversationUseCases::make(service, attachments),
                                         providerModel, nullptr, nullptr);
        WorkspaceConversationTranscript transcript(model);
        transcript.resize(360, 900);
        transcript.show();
        model.start();
        // Runs the window thread's event loop while it waits, since the model and the transcript
        // advance there. A pass handles events for about 5 ms before the condition is checked
        // again, and the last check after the deadline decides the result.
        const auto waitFor = [](const std::function<bool()>& condition) {
            const auto deadline = Clock::now() + std::chrono::seconds(60);
            while (!condition() && Clock::now() < deadline) {
                QApplication::processEvents(QEventLoop::AllEvents, 5);
            }
            return condition();
        };
        if (!waitFor([&] { return model.canOpenConversation() && !model.isLoading(); })) {
            state.SkipWithError("the panel did not load");
            break;
        }
        model.setDraft(QStringLiteral("Arrange them again"));
        model.submitDraft();
        // The runtime is fetched below, so the wait covers its existence as well as the model's
        // active turn.
        if (!waitFor([&] { return provider->current(kProject) && model.isTurnActive(); })) {
            state.SkipWithError("the turn did not start");
            break;
        }
        const auto runtime = provider->current(kProject);
        const std::string turn = "turn-1";
        runtime->emit(testing::makeEvent(Kind::turnStarted, turn));
        // Codex calls tools at its pace while the window thread runs; then the turn ends.
        std::atomic<bool> done = false;
        // A clock reading as a plain count, so that it can pass between threads atomically; the
        // time point is rebuilt from it below.
        std::atomic<Clock::rep> endedAt = 0;
        // Declared after the values it captures by reference: on an early break its destructor
        // joins the thread while they still exist.
        std::jthread codex([&] {
            const auto began = Clock::now();
            for (int index = 0; index < 2 * kCallsPerSecond; ++index) {
                // Each call has a deadline counted from the start, so time spent in emit does not
                // add up. Multiplying before dividing keeps the rounding below one millisecond:
                // index 59 is due at 1966 ms, where steps of 33 ms would give 1947.
                std::this_thread::sleep_until(began + index * std::chrono::milliseconds(1000) /
                                                          kCallsPerSecond);
                runtime->emit(toolEvent(Kind::toolStarted, turn, index));
                runtime->emit(toolEvent(Kind::toolCompleted, turn, index));
            }
            auto end = testing::makeEvent(Kind::turnCompleted, turn);
            end.turnState = ProjectConversationTurnState::cancelled;
            // Read before the emit, so the figure includes the time the event takes to pass
            // through the service.
            endedAt = Clock::now().time_since_epoch().count();
            runtime->emit(end);
            done = true;
        });
        // The done flag is set after endedAt is written, so the subtraction below never uses the
        // initial zero.
        if (!waitFor([&] { return done && !model.isTurnActive(); })) {
            state.SkipWithError("the end was not shown");
            break;
        }
        const auto shown = Clock::now();
        const double seconds =
            std::chrono::duration<double>(shown - Clock::time_point(Clock::duration(endedAt)))
                .count();
        state.SetIterationTime(seconds);
        // The iteration time is in seconds and this sum in milliseconds: three ends shown after
        // 0.012 s add up to 36, and the averaged counter reports 12.
        ended += seconds * 1000;
        codex.join();
        bool closed = false;
        model.close([&] { closed = true; });
        // Closing finishes through a callback, so the event loop has to keep running before the
        // model and the transcript are destroyed.
        waitFor([&] { return closed; });
        service->closeConversationSession({kProject});
    }
    state.counters["endShownMs"] = benchmark::Counter(ended, benchmark::Counter::kAvgIterations);
}
// The iteration count is fixed because the manual time covers only the short end of each turn;
// otherwise the library would repeat the two seconds of calls many times to fill its minimum
// measuring time.
BENCHMARK(TurnEndShownDuringToolCalls)
    ->Arg(0)
    ->Arg(1000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
