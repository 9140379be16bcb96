// The window thread's turns while the user drags, slides or closes, on Qt's off-screen platform
// in the release build, each reported as the min, median and max turn in milliseconds (target:
// no turn over 50 ms):
// - `BM_SupportComposerDragsLargeImage`: a 16384 × 3906 PNG dragged over the support composer's
//   text field, every turn from the drag's entry until its preview card shows, beside
//   `BM_SupportDragPreviewPreparedAlone`, the preparation the drag once ran on the window thread;
// - `BM_EnvironmentIntensitySliderTick`: one tick of the reflection-intensity slider of the
//   environment section while its preset picker shows every shipped preset;
// - `BM_SceneSchedulerClosesWithRunningWork`: the canvas's scene work scheduler going away while
//   four background jobs still run (each for 300 ms, as a large decode does);
// - `BM_LabelFontOptions`: the label text tools' font options made from every installed font's
//   name, as the window thread makes them when a label is chosen, once the installed faces were
//   listed on a worker (`prepared:1`) and when the window thread must list them itself first
//   (`prepared:0`, the most a first choice can cost), beside `BM_LabelFontListingPerName`, one
//   fontconfig listing for each name as the options were once made.
#include <benchmark/benchmark.h>
#include <fontconfig/fontconfig.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QImage>
#include <QMimeData>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Mirel/Canvas/Live/View/QtWorkspaceSceneWorkScheduler.h"
#include "Mirel/SupportChat/Models/DashboardSupportImagePreparer.h"
#include "Mirel/SupportChat/Models/DashboardSupportModel.h"
#include "Mirel/SupportChat/Views/DashboardSupportComposer.h"
#include "Mirel/SupportChat/Views/SupportDropTextView.h"
#include "Mirel/Widgets/WorkspaceInspectorSlider.h"
#include "Mirel/Workspace/Environment/WorkspaceEnvironmentModel.h"
#include "Mirel/Workspace/Environment/WorkspaceEnvironmentSection.h"
#include "Mirel/Workspace/Labels/WorkspaceLabelFontFaces.h"
#include "Mirel/Workspace/Labels/WorkspaceLabelFontPicker.h"
#include "SupportChat/FakeSupportChatService.h"
#include "TestSupport/TestSupport.h"
#include "WindowThreadTurns.h"
#include "Workspace/Background/BackgroundTestWorkspace.h"

namespace {

using namespace mirel;
using Clock = std::chrono::steady_clock;
using bench::WindowThreadTurns;

QApplication& application() {
    static int argc = 1;
    static char name[] = "WindowThreadTurnBenchmark";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    static auto* app = new QApplication(argc, argv);
    return *app;
}

// A 16384 × 3906 PNG in `folder`, in bands of colour, so that the file stays within the support
// image's byte limit while its 64 million pixels still take the decoder long.
std::filesystem::path writeWideSupportImage(const std::filesystem::path& folder) {
    const auto png = folder / "wide.png";
    {
        QImage image(16384, 3906, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            std::fill(line, line + image.width(), qRgb(y & 0xFF, (y >> 4) & 0xFF, 160));
        }
        image.save(QString::fromStdString(png.string()), "PNG");
    }
    return png;
}

void BM_SupportComposerDragsLargeImage(benchmark::State& state) {
    application();
    mirel::testing::TemporaryDirectory folder;
    const auto png = writeWideSupportImage(folder.path());
    auto service = std::make_shared<supportchat::testing::FakeSupportChatService>();
    supportchat::DashboardSupportModel model(supportchat::SupportChatUseCases(service), nullptr,
                                             supportchat::DashboardSupportPollingIntervals{
                                                 std::chrono::hours(1), std::chrono::hours(1)});
    supportchat::DashboardSupportComposer composer(model);
    composer.resize(900, 200);
    composer.show();
    QApplication::processEvents();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(png.string()))});
    WindowThreadTurns turns;
    for (auto _ : state) {
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, {});
        turns.time([&] { QApplication::sendEvent(composer.editor().viewport(), &enter); });
        const auto entered = Clock::now();
        while (!composer.hasDraggedImagePreview()) {
            if (Clock::now() - entered > std::chrono::minutes(2)) {
                state.SkipWithError("the dragged image's preview never arrived");
                return;
            }
            // Each pass of the event loop is a turn; the idle time between passes is not.
            turns.time([] { QApplication::processEvents(); });
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        turns.time([&] { benchmark::DoNotOptimize(composer.grab()); });
        QDragLeaveEvent leave;
        QApplication::sendEvent(composer.editor().viewport(), &leave);
        QApplication::processEvents();
    }
    turns.report(state);
}
BENCHMARK(BM_SupportComposerDragsLargeImage)->Iterations(3)->Unit(benchmark::kMillisecond);

// For scale: the preview preparation alone, which the composer once ran on the window thread
// when the drag entered.
void BM_SupportDragPreviewPreparedAlone(benchmark::State& state) {
    application();
    mirel::testing::TemporaryDirectory folder;
    const auto png = writeWideSupportImage(folder.path());
    for (auto _ : state) {
        benchmark::DoNotOptimize(supportchat::DashboardSupportImagePreparer::dragPreview(png));
    }
}
BENCHMARK(BM_SupportDragPreviewPreparedAlone)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_EnvironmentIntensitySliderTick(benchmark::State& state) {
    application();
    workspace::testing::BackgroundTestWorkspace workspace;
    workspace.settle();
    workspace::WorkspaceEnvironmentModel& model = workspace.environment();
    model.setMode(scene::SceneEnvironmentMode::environmentPreset);
    workspace.settle();
    workspace::WorkspaceEnvironmentSection section(model, true);
    section.resize(300, 1400);
    section.show();
    QApplication::processEvents();
    benchmark::DoNotOptimize(section.grab());
    widgets::WorkspaceInspectorSlider& slider = section.intensitySlider();
    Q_EMIT slider.editingChanged(true);
    WindowThreadTurns turns;
    double value = 0;
    for (auto _ : state) {
        value = value >= 490 ? 0 : value + 7;
        turns.time([&] {
            Q_EMIT slider.valueEdited(value);
            QApplication::processEvents();
            benchmark::DoNotOptimize(section.grab());
        });
    }
    Q_EMIT slider.editingChanged(false);
    workspace.settle();
    state.counters["presets"] = static_cast<double>(model.presets().size());
    turns.report(state);
}
BENCHMARK(BM_EnvironmentIntensitySliderTick)->Iterations(100)->Unit(benchmark::kMillisecond);

void BM_SceneSchedulerClosesWithRunningWork(benchmark::State& state) {
    application();
    WindowThreadTurns turns;
    for (auto _ : state) {
        auto owner = std::make_unique<canvas::QtWorkspaceSceneWorkScheduler>();
        canvas::WorkspaceSceneWorkScheduling& scheduling = owner->scheduling();
        auto started = std::make_shared<std::atomic<int>>(0);
        for (int job = 0; job < 4; ++job) {
            scheduling.runInBackground([&scheduling, started] {
                ++*started;
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                scheduling.performOnMainThread([] {});
            });
        }
        while (*started < 4) {
            std::this_thread::yield();
        }
        turns.time([&] { owner.reset(); });
        // Untimed: the jobs end on their workers before the next round.
        std::this_thread::sleep_for(std::chrono::milliseconds(350));
        QApplication::processEvents();
    }
    turns.report(state);
}
BENCHMARK(BM_SceneSchedulerClosesWithRunningWork)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_LabelFontOptions(benchmark::State& state) {
    application();
    workspace::WorkspaceLabelFontFaces::prepare();
    std::vector<std::string> names;
    FcFontSet* fonts = FcConfigGetFonts(nullptr, FcSetSystem);
    for (int index = 0; fonts != nullptr && index < fonts->nfont; ++index) {
        FcChar8* name = nullptr;
        if (FcPatternGetString(fonts->fonts[index], FC_POSTSCRIPT_NAME, 0, &name) == FcResultMatch)
            names.emplace_back(reinterpret_cast<const char*>(name));
    }
    const bool prepared = state.range(0) == 1;
    WindowThreadTurns turns;
    for (auto _ : state) {
        if (!prepared) {
            state.PauseTiming();
            workspace::WorkspaceLabelFontFaces::forgetForTesting();
            state.ResumeTiming();
        }
        turns.time(
            [&] { benchmark::DoNotOptimize(workspace::WorkspaceLabelFontOption::options(names)); });
    }
    state.counters["fonts"] = static_cast<double>(names.size());
    turns.report(state);
}
void BM_LabelFontListingPerName(benchmark::State& state) {
    application();
    std::vector<std::string> names;
    FcFontSet* fonts = FcConfigGetFonts(nullptr, FcSetSystem);
    for (int index = 0; fonts != nullptr && index < fonts->nfont; ++index) {
        FcChar8* name = nullptr;
        if (FcPatternGetString(fonts->fonts[index], FC_POSTSCRIPT_NAME, 0, &name) == FcResultMatch)
            names.emplace_back(reinterpret_cast<const char*>(name));
    }
    WindowThreadTurns turns;
    for (auto _ : state) {
        turns.time([&] {
            for (const std::string& name : names) {
                FcPattern* pattern = FcPatternCreate();
                FcPatternAddString(pattern, FC_POSTSCRIPT_NAME,
                                   reinterpret_cast<const FcChar8*>(name.c_str()));
                FcObjectSet* objects =
                    FcObjectSetBuild(FC_POSTSCRIPT_NAME, FC_FAMILY, FC_STYLE, FC_FULLNAME, nullptr);
                FcFontSet* found = FcFontList(nullptr, pattern, objects);
                benchmark::DoNotOptimize(found);
                FcFontSetDestroy(found);
                FcObjectSetDestroy(objects);
                FcPatternDestroy(pattern);
            }
        });
    }
    state.counters["fonts"] = static_cast<double>(names.size());
    turns.report(state);
}
BENCHMARK(BM_LabelFontListingPerName)->Iterations(20)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_LabelFontOptions)
    ->Arg(0)
    ->Arg(1)
    ->ArgNames({"prepared"})
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

}  // namespace
