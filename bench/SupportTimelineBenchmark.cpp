// Painting the support timeline of a 2,000-message conversation: one frame of the visible rows
// while the list scrolls (the budget is 8 ms a frame), and laying the rows out again on a resize.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <memory>

#include "Mirel/SupportChat/Models/DashboardSupportModel.h"
#include "Mirel/SupportChat/Views/DashboardSupportTimelineView.h"
#include "SupportChat/FakeSupportChatService.h"

namespace {

using namespace mirel::supportchat;

QApplication& application() {
    static int argc = 1;
    static char name[] = "SupportTimelineBenchmark";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}

// A model holding a conversation of `count` messages, alternating staff and user, of mixed length.
std::unique_ptr<DashboardSupportModel> conversationModel(int count) {
    auto service = std::make_shared<testing::FakeSupportChatService>();
    service->pageFor = [count](const LoadSupportMessagesRequest& request) {
        std::vector<SupportMessage> messages;
        if (!request.beforeID && !request.afterID) {
            for (int i = 1; i <= count; ++i) {
                std::string text = "Message " + std::to_string(i) + ": the export stopped at";
                for (int words = 0; words < i % 7; ++words) {
                    text += " frame 42 of the timeline while rendering the second device";
                }
                messages.push_back(testing::message(
                    i, i % 2 ? SupportSender::staff : SupportSender::user, text, i % 3 == 0));
            }
        }
        return testing::pageOf(std::move(messages), false);
    };
    auto model = std::make_unique<DashboardSupportModel>(
        SupportChatUseCases(service), nullptr,
        DashboardSupportPollingIntervals{std::chrono::hours(1), std::chrono::hours(1)});
    model->open(std::string("user-1"));
    while (model->isLoadRunning()) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return model;
}

void BM_SupportTimelinePaint2000(benchmark::State& state) {
    application();
    auto model = conversationModel(2000);
    DashboardSupportTimelineView timeline(*model);
    timeline.resize(1100, 720);
    timeline.show();
    QApplication::processEvents();
    QImage frame(timeline.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    QScrollBar* bar = timeline.verticalScrollBar();
    int position = 0;
    for (auto _ : state) {
        // Every frame at a new position, as while scrolling.
        position = (position + 97) % std::max(1, bar->maximum());
        bar->setValue(position);
        frame.fill(Qt::white);
        timeline.viewport()->render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
    state.counters["rows"] = static_cast<double>(timeline.rowIDs().size());
}
BENCHMARK(BM_SupportTimelinePaint2000)->Unit(benchmark::kMillisecond);

// Rows lay out again when the width their bubbles may take changes (a narrow window resized);
// `narrow` false resizes a wide window, where the bubbles keep their width and reuse their layout.
void BM_SupportTimelineRelayout2000(benchmark::State& state) {
    application();
    auto model = conversationModel(2000);
    DashboardSupportTimelineView timeline(*model);
    timeline.show();
    const bool narrow = state.range(0) != 0;
    const int first = narrow ? 600 : 1100;
    int width = first;
    for (auto _ : state) {
        width = width == first ? first + 100 : first;
        timeline.resize(width, 720);
        QApplication::processEvents();
    }
}
BENCHMARK(BM_SupportTimelineRelayout2000)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
