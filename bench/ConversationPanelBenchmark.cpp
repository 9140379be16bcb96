// The conversation panel's main-thread work: a streamed text fragment reaching the transcript of
// a conversation of 5,000 messages (the model's intake, the publication and the live row's
// layout), and the layout of one 100 KB Markdown answer.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <chrono>

#include "Mirel/Agent/Providers/AgentProviderModel.h"
#include "Mirel/Agent/Providers/LocalCodexPluginInstaller.h"
#include "Mirel/Conversation/Panel/WorkspaceConversationMarkdownView.h"
#include "Mirel/Conversation/Panel/WorkspaceConversationModel.h"
#include "Mirel/Conversation/Panel/WorkspaceConversationTranscript.h"

namespace {

using namespace mirel;
using namespace mirel::conversation;

QApplication& application() {
    static int argc = 1;
    static char name[] = "ConversationPanelBenchmark";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}

// Ports that answer from memory: a stored conversation of `messages` messages and an event
// stream nobody feeds.
class MemoryPorts final : public ProjectConversationLoading,
                          public ProjectConversationEventObserving,
                          public ProjectConversationSessionClosing,
                          public ProjectConversationAttachmentReferenceRegistering {
public:
    explicit MemoryPorts(int messages) {
        snapshot =
            ProjectConversationSnapshot::empty("project_bench", std::chrono::system_clock::now());
        const auto start = std::chrono::system_clock::now() - std::chrono::hours(24);
        for (int index = 0; index < messages; ++index) {
            ProjectConversationMessage message;
            message.id = "m" + std::to_string(index);
            message.role = index % 2 == 0 ? ProjectConversationMessageRole::user
                                          : ProjectConversationMessageRole::assistant;
            message.text = index % 2 == 0 ? "Move the phone a little to the left."
                                          : "Done: the phone is now **12 cm** further left.";
            message.createdAt = start + std::chrono::seconds(index);
            snapshot.messages.push_back(message);
        }
    }
    LoadProjectConversationResult load(const std::string&) override { return {snapshot}; }
    std::shared_ptr<agent::ConversationEventStream> observeConversationEvents(
        const agent::ObserveProjectConversationEventsRequest&) override {
        return std::make_shared<agent::ConversationEventStream>();
    }
    CloseProjectConversationSessionResult closeConversationSession(
        const CloseProjectConversationSessionRequest& request) override {
        return {request.projectID, false};
    }
    ProjectConversationAttachmentReference registerAttachment(
        const RegisterProjectConversationAttachmentRequest&, std::stop_token) override {
        return {};
    }
    void releaseAttachment(const std::string&, const std::string&) override {}
    ProjectConversationSnapshot snapshot;
};

class NoProvider final : public agent::LocalCodexProviderProbing {
public:
    agent::LocalCodexInstallationStatus inspectInstallation(std::stop_token) override {
        return agent::LocalCodexInstallationStatus::notInstalled;
    }
    agent::LocalCodexProviderCatalog loadCatalog(bool, std::stop_token) override { return {}; }
};
class NoPlugin final : public agent::LocalCodexPluginInstalling {
public:
    agent::EnsureLocalCodexPluginResult ensure(const agent::EnsureLocalCodexPluginRequest&,
                                               std::stop_token) override {
        return {};
    }
};

void StreamedDeltaOnALongTranscript(benchmark::State& state) {
    application();
    const int messages = static_cast<int>(state.range(0));
    auto ports = std::make_shared<MemoryPorts>(messages);
    ProjectConversationUseCases useCases;
    useCases.load = ports;
    useCases.observeEvents = ports;
    useCases.closeSession = ports;
    useCases.attachmentReferences = ports;
    agent::AgentProviderModel provider(
        std::make_shared<agent::InspectLocalCodexProviderUseCase>(std::make_shared<NoProvider>()),
        std::make_shared<agent::EnsureLocalCodexPluginUseCase>(std::make_shared<NoPlugin>()));
    WorkspaceConversationModel model("project_bench", "Bench", useCases, provider, nullptr,
                                     nullptr);
    WorkspaceConversationTranscript transcript(model);
    transcript.resize(320, 900);
    transcript.show();
    model.reloadSnapshot();
    while (model.snapshot().messages.size() < static_cast<std::size_t>(messages)) {
        QApplication::processEvents();
    }
    QApplication::processEvents();
    agent::ProjectConversationEvent delta;
    delta.id = "delta";
    delta.projectID = "project_bench";
    delta.kind = agent::ProjectConversationEventKind::assistantTextDelta;
    delta.text = "More streamed words, ";
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        model.receive(delta);
        model.publishBufferedLiveAssistantText();
        QApplication::processEvents();
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    }
    state.counters["messages"] = static_cast<double>(model.snapshot().messages.size());
    state.counters["builtRows"] = static_cast<double>(transcript.rowCount());
    model.close();
}
BENCHMARK(StreamedDeltaOnALongTranscript)
    ->Arg(50)
    ->Arg(5000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(200);

QString largeMarkdown() {
    QString text;
    int section = 0;
    while (text.toUtf8().size() < 100 * 1024) {
        ++section;
        text += QStringLiteral(
                    "## Step %1\n\nThe camera moves **slowly** around the phone while the "
                    "tablet stays in focus; see [the guide](https://example.com/%1).\n\n"
                    "- keep the *background* dark\n- raise the key light\n  - by 10 %%\n\n"
                    "```\ncamera.orbit(degrees: 30, seconds: 2)\n```\n\n> Check the "
                    "reflections on the screen.\n\n")
                    .arg(section);
    }
    return text;
}

// From the source to the first screen painted: the document is written, the height reported and
// the top 900 points drawn. Blocks out of sight are estimated then; measuring them on later
// event-loop turns is reported apart ("restMs", the sum of those slices, each at most a few ms).
void LayoutOfALargeMarkdownAnswer(benchmark::State& state) {
    application();
    const QString source = largeMarkdown();
    QImage screen(288, 900, QImage::Format_ARGB32_Premultiplied);
    double rest = 0;
    for (auto _ : state) {
        WorkspaceConversationMarkdownView view(true);
        view.resize(288, 900);
        const auto started = std::chrono::steady_clock::now();
        view.setSource(source);
        const int height = view.heightForWidth(288);
        view.resize(288, height);
        screen.fill(Qt::transparent);
        view.render(&screen, QPoint(), QRegion(0, 0, 288, 900));
        const auto painted = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(painted - started).count());
        state.PauseTiming();
        while (view.isMeasuring()) {
            QApplication::processEvents();
        }
        rest +=
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - painted)
                .count();
        benchmark::DoNotOptimize(view.heightForWidth(288));
        state.ResumeTiming();
    }
    state.counters["bytes"] = static_cast<double>(source.toUtf8().size());
    state.counters["restMs"] = benchmark::Counter(rest, benchmark::Counter::kAvgIterations);
}
BENCHMARK(LayoutOfALargeMarkdownAnswer)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

}  // namespace
