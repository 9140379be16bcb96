// The conversation panel's main-thread work: a streamed text fragment reaching the transcript of
// a conversation of 5,000 messages (the model's intake, the publication and the live row's
// layout), the layout of one 100 KB Markdown answer, and a change of the column's width under
// five answers of the longest kept length; and the appearance of a command card of 120 KiB beside
// that of the smallest Qt window.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QVBoxLayout>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "Mirel/Agent/Providers/AgentProviderModel.h"
#include "Mirel/Agent/Providers/LocalCodexPluginInstaller.h"
#include "Mirel/Agent/Runtime/ProjectConversationBounds.h"
#include "Mirel/Conversation/Panel/MarkdownDocumentLayout.h"
#include "Mirel/Conversation/Panel/WorkspaceConversationApprovalView.h"
#include "Mirel/Conversation/Panel/WorkspaceConversationMarkdownView.h"
#include "Mirel/Conversation/Panel/WorkspaceConversationModel.h"
#include "Mirel/Conversation/Panel/WorkspaceConversationTextBox.h"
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

// The window thread's turns, in milliseconds, while `build` makes and shows a window: the first
// turn is `build` with the event-loop pass after it, each later one a pass of the event loop
// (which handles what was posted before it, a worker's result among them), until `done` says so.
// Each turn ends with the window drawn, as a repaint after it would (offscreen, Qt paints on
// demand).
template <typename Build, typename Done>
std::vector<double> turnsWhile(Build&& build, Done&& done) {
    QImage screen(640, 900, QImage::Format_ARGB32_Premultiplied);
    std::vector<double> turns;
    const auto timed = [&](auto&& turn) {
        const auto started = std::chrono::steady_clock::now();
        QWidget* window = turn();
        QApplication::processEvents();
        screen.fill(Qt::transparent);
        window->render(&screen);
        turns.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
                .count());
        return window;
    };
    QWidget* window = timed(build);
    while (!done()) {
        timed([window] { return window; });
    }
    return turns;
}

// A command of 120 KiB, which Codex also reads as one action and one lasting rule of its whole:
// lines of about 60 characters, or one line.
agent::RuntimeApprovalPrompt hugeCommandPrompt(bool oneLine) {
    std::string command;
    for (int line = 0; command.size() < 120 * 1024; ++line) {
        command += "echo part " + std::to_string(line) + " && printf '" + std::string(40, 'x') +
                   "' >> parts.txt" + (oneLine ? " && " : "\n");
    }
    agent::RuntimeApprovalPrompt prompt;
    prompt.id = "approval-huge";
    prompt.kind = agent::RuntimeApprovalKind::commandExecution;
    prompt.command = command;
    prompt.workingDirectory = "/work/project";
    prompt.summary = "Write the parts file";
    prompt.commandActions = {{"unknown", command, std::nullopt, std::nullopt, std::nullopt}};
    prompt.proposedRules = {"commands starting: " + command};
    prompt.availableDecisions = {agent::RuntimeApprovalDecision::accept,
                                 agent::RuntimeApprovalDecision::cancel};
    return prompt;
}

// A command card of 120 KiB appearing in the panel's column (340 by 900), until its command box
// has its rows and is drawn: the window thread's longest and median turn ("card_max_ms",
// "card_median_ms"; the target is under 50 ms) and the time until the rows are in ("shown_ms").
// Beside it, in the same run, the smallest Qt window (bench/MinimalQtWindow.cpp: a main window
// with one label) appearing the same way ("minimal_max_ms"); "ratio" is the card's longest turn
// over the small window's. The arguments: the number of threads that spin beside it, each a busy
// loop on a core of its own, and whether the command is one line (1) or lines of 60 characters.
void HugeCommandCardAppears(benchmark::State& state) {
    application();
    const auto prompt = hugeCommandPrompt(state.range(1) != 0);
    std::atomic<bool> stop = false;
    std::vector<std::jthread> spinners;
    for (int index = 0; index < state.range(0); ++index) {
        spinners.emplace_back([&stop] {
            std::uint64_t count = 0;
            while (!stop.load(std::memory_order_relaxed)) {
                benchmark::DoNotOptimize(++count);
            }
        });
    }
    std::vector<double> cardTurns;
    std::vector<double> minimalTurns;
    double shown = 0;
    for (auto _ : state) {
        {
            std::unique_ptr<QMainWindow> window;
            const auto turns = turnsWhile(
                [&]() -> QWidget* {
                    window = std::make_unique<QMainWindow>();
                    window->setWindowTitle(QStringLiteral("Minimal"));
                    auto* body = new QWidget(window.get());
                    auto* layout = new QVBoxLayout(body);
                    layout->addWidget(new QLabel(QStringLiteral("Hello"), body));
                    window->setCentralWidget(body);
                    window->resize(640, 400);
                    window->show();
                    return window.get();
                },
                [] { return true; });
            minimalTurns.insert(minimalTurns.end(), turns.begin(), turns.end());
        }
        std::unique_ptr<QWidget> column;
        conversation::WorkspaceConversationTextBox* box = nullptr;
        const auto started = std::chrono::steady_clock::now();
        std::optional<std::chrono::steady_clock::time_point> laidOut;
        const auto turns = turnsWhile(
            [&]() -> QWidget* {
                column = std::make_unique<QWidget>();
                auto* layout = new QVBoxLayout(column.get());
                auto* card = new conversation::WorkspaceConversationApprovalView(
                    prompt, 1, false, [](const agent::RuntimeApprovalResponse&) {});
                layout->addWidget(card);
                layout->addStretch(1);
                column->resize(340, 900);
                column->show();
                box = card->findChild<conversation::WorkspaceConversationTextBox*>(
                    QStringLiteral("approvalSubject"));
                return column.get();
            },
            [&] {
                if (box != nullptr && box->isLaidOut() && !laidOut) {
                    laidOut = std::chrono::steady_clock::now();
                }
                return laidOut.has_value();
            });
        cardTurns.insert(cardTurns.end(), turns.begin(), turns.end());
        shown +=
            std::chrono::duration<double, std::milli>(laidOut.value_or(started) - started).count();
        state.SetIterationTime(
            std::chrono::duration<double>(laidOut.value_or(started) - started).count());
    }
    stop = true;
    std::sort(cardTurns.begin(), cardTurns.end());
    std::sort(minimalTurns.begin(), minimalTurns.end());
    if (!cardTurns.empty() && !minimalTurns.empty()) {
        state.counters["card_max_ms"] = cardTurns.back();
        state.counters["card_median_ms"] = cardTurns[cardTurns.size() / 2];
        state.counters["minimal_max_ms"] = minimalTurns.back();
        state.counters["ratio"] = cardTurns.back() / std::max(1e-3, minimalTurns.back());
    }
    state.counters["shown_ms"] = benchmark::Counter(shown, benchmark::Counter::kAvgIterations);
}
BENCHMARK(HugeCommandCardAppears)
    ->Args({0, 0})
    ->Args({2, 0})
    ->Args({0, 1})
    ->Args({2, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace
