// The conversation panel's main-thread work: a streamed text fragment reaching the transcript of
// a conversation of 5,000 messages (the model's intake, the publication and the live row's
// layout), the layout of one 100 KB Markdown answer, and a change of the column's width under
// five answers of the longest kept length.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <chrono>

#include "Mirel/Agent/Providers/AgentProviderModel.h"
#include "Mirel/Agent/Providers/LocalCodexPluginInstaller.h"
#include "Mirel/Agent/Runtime/ProjectConversationBounds.h"
#include "Mirel/Conversation/Panel/MarkdownDocumentLayout.h"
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
    explicit MemoryPorts(int messages, std::string answer = {}) {
        snapshot =
            ProjectConversationSnapshot::empty("project_bench", std::chrono::system_clock::now());
        const auto start = std::chrono::system_clock::now() - std::chrono::hours(24);
        for (int index = 0; index < messages; ++index) {
            ProjectConversationMessage message;
            message.id = "m" + std::to_string(index);
            message.role = index % 2 == 0 ? ProjectConversationMessageRole::user
                                          : ProjectConversationMessageRole::assistant;
            message.text = index % 2 == 0   ? "Move the phone a little to the left."
                           : answer.empty() ? "Done: the phone is now **12 cm** further left."
                                            : answer;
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

// Five answers of the longest kept length, each with a short question before it.
std::string longestAnswer() {
    std::string answer;
    for (int section = 1;
         answer.size() < agent::ProjectConversationBounds::kMaximumMessageCharacters; ++section) {
        answer += "## Part " + std::to_string(section) +
                  "\n\nThe camera circles the **phone** while the light warms; see "
                  "[the notes](https://example.com/) and keep the `orbit` slow.\n\n"
                  "- ease in\n- ease out\n\n```\ncamera.orbit(30)\n```\n\n";
    }
    answer.resize(agent::ProjectConversationBounds::kMaximumMessageCharacters);
    return answer;
}

// The column's first show with a stored conversation of five answers of the longest kept length:
// the transcript is on screen when the stored conversation arrives, and the window thread works
// until every answer is built and measured. Each event-loop pass and the paint after it is one
// turn: the figure is the longest ("longestTurnMs"; the target is under 50 ms), beside the time
// until every row is built ("shownMs") and until nothing is left to do (the iteration's time).
void FirstShowOfLongAnswers(benchmark::State& state) {
    application();
    auto ports = std::make_shared<MemoryPorts>(10, longestAnswer());
    ProjectConversationUseCases useCases;
    useCases.load = ports;
    useCases.observeEvents = ports;
    useCases.closeSession = ports;
    useCases.attachmentReferences = ports;
    agent::AgentProviderModel provider(
        std::make_shared<agent::InspectLocalCodexProviderUseCase>(std::make_shared<NoProvider>()),
        std::make_shared<agent::EnsureLocalCodexPluginUseCase>(std::make_shared<NoPlugin>()));
    double longest = 0;
    double shown = 0;
    QImage screen(300, 900, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        WorkspaceConversationModel model("project_bench", "Bench", useCases, provider, nullptr,
                                         nullptr);
        WorkspaceConversationTranscript transcript(model);
        transcript.resize(300, 900);
        transcript.show();
        QApplication::processEvents();
        const auto started = std::chrono::steady_clock::now();
        model.reloadSnapshot();
        const auto answersDone = [&] {
            const auto views = transcript.findChildren<WorkspaceConversationMarkdownView*>();
            int answers = 0;
            for (auto* view : views) {
                if (view->markdown().size() > 1000) {
                    ++answers;
                    if (view->isMeasuring()) {
                        return false;
                    }
                }
            }
            return answers == 5;
        };
        bool drawn = false;
        while (!answersDone()) {
            // One pass of the event loop handles the events posted before it (a slice of work
            // posts the next one for the pass after).
            const auto turn = std::chrono::steady_clock::now();
            QApplication::processEvents();
            // What a window's repaint costs after the turn (offscreen, Qt paints on demand).
            screen.fill(Qt::transparent);
            transcript.render(&screen);
            const auto now = std::chrono::steady_clock::now();
            longest =
                std::max(longest, std::chrono::duration<double, std::milli>(now - turn).count());
            if (!drawn && model.snapshot().messages.size() == 10 && transcript.rowCount() == 10) {
                drawn = true;
                shown += std::chrono::duration<double, std::milli>(now - started).count();
            }
        }
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
        model.close();
    }
    state.counters["longestTurnMs"] = longest;
    state.counters["shownMs"] = benchmark::Counter(shown, benchmark::Counter::kAvgIterations);
}
BENCHMARK(FirstShowOfLongAnswers)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// One change of the column's width (alternately 300 and 309 points) under five answers of 32,000
// characters, until the window thread is idle again: the views lay their text out at the new
// width once each ("layoutsPerAnswer"), and the heights asked at other widths come from their
// caches.
void WidthChangeUnderLongAnswers(benchmark::State& state) {
    application();
    std::string answer;
    for (int section = 1;
         answer.size() < agent::ProjectConversationBounds::kMaximumMessageCharacters; ++section) {
        answer += "## Part " + std::to_string(section) +
                  "\n\nThe camera circles the **phone** while the light warms; see "
                  "[the notes](https://example.com/) and keep the `orbit` slow.\n\n"
                  "- ease in\n- ease out\n\n```\ncamera.orbit(30)\n```\n\n";
    }
    answer.resize(agent::ProjectConversationBounds::kMaximumMessageCharacters);
    auto ports = std::make_shared<MemoryPorts>(10, answer);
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
    transcript.resize(300, 900);
    transcript.show();
    model.reloadSnapshot();
    while (model.snapshot().messages.size() < 10) {
        QApplication::processEvents();
    }
    const auto views = [&] {
        std::vector<WorkspaceConversationMarkdownView*> answers;
        for (auto* view : transcript.findChildren<WorkspaceConversationMarkdownView*>()) {
            if (view->markdown().size() > 1000) {
                answers.push_back(view);
            }
        }
        return answers;
    };
    const auto settle = [&] {
        bool measuring = true;
        while (measuring) {
            QApplication::sendPostedEvents();
            QApplication::processEvents();
            measuring = false;
            for (auto* view : views()) {
                measuring = measuring || view->isMeasuring();
            }
        }
    };
    settle();
    const auto layouts = [&] {
        int total = 0;
        for (auto* view : views()) {
            total += view->documentLayout().wholeLayoutCount();
        }
        return total;
    };
    const int before = layouts();
    int width = 300;
    for (auto _ : state) {
        width = width == 300 ? 309 : 300;
        const auto started = std::chrono::steady_clock::now();
        transcript.resize(width, 900);
        settle();
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    }
    state.counters["answers"] = static_cast<double>(views().size());
    state.counters["layoutsPerAnswer"] =
        static_cast<double>(layouts() - before) /
        static_cast<double>(std::max<std::size_t>(1, views().size())) /
        static_cast<double>(state.iterations());
    model.close();
}
BENCHMARK(WidthChangeUnderLongAnswers)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

}  // namespace
