#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QProgressBar>

#include "CanvasLive/CanvasLiveFixtures.h"
#include "Mirel/Canvas/Live/Status/WorkspaceDeviceRenderStatus.h"
#include "Mirel/Canvas/Live/Status/WorkspaceInitialResourceLoadStatus.h"
#include "Mirel/Canvas/Live/Status/WorkspaceInitialResourceLoadingView.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Workspace/Views/Inspector/WorkspaceInspectorSectionRegistry.h"
#include "Mirel/Workspace/Views/WorkspaceEditorStage.h"
#include "Workspace/WorkspaceEventLoop.h"

namespace mirel::canvas {
namespace {

using testing::device;

// A canvas coordinator reporting into its workspace's two status objects, and the editor stage
// whose overlay follows the initial-load status.
struct LoadingFixture {
    testing::CoordinatorFixture canvas;
    std::chrono::steady_clock::time_point now{};
    WorkspaceDeviceRenderStatus renderStatus{canvas.scheduler, [this] { return now; }};
    WorkspaceInitialResourceLoadStatus status{canvas.scheduler, nullptr, [this] { return now; }};
    workspace::WorkspaceInspectorSectionRegistry sections;
    std::unique_ptr<workspace::WorkspaceEditorStage> stage;

    LoadingFixture() {
        stage = std::make_unique<workspace::WorkspaceEditorStage>(sections);
        stage->resize(900, 600);
        canvas.coordinator->setStatusObjects(&renderStatus, &status);
        status.prepareInitialAudioWaveform(std::nullopt);
    }
    QWidget* overlay() const {
        return stage->findChild<QWidget*>(QStringLiteral("workspace.initialResources.loading"));
    }
    // Runs the canvas's main-thread work only: background loads stay pending.
    void runMainThreadWork() {
        while (!canvas.scheduler.main.empty()) {
            auto work = std::move(canvas.scheduler.main.front());
            canvas.scheduler.main.pop_front();
            work();
        }
    }
};

TEST(WorkspaceCanvasLoadingOverlay, TheStageShowsTheOverlayUntilTheLoadedSceneSettles) {
    LoadingFixture f;
    presentInitialResourceLoading(f.status, *f.stage);
    f.stage->show();
    ASSERT_NE(f.overlay(), nullptr);
    EXPECT_TRUE(f.stage->isPreparingInitialResources());
    // A window opening while loading shows the overlay at once, not fading in over the canvas.
    EXPECT_TRUE(f.overlay()->isVisible());
    auto* view = f.overlay()->findChild<WorkspaceInitialResourceLoadingView*>();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->message().text(), widgets::localized("workspace.initialResources.loading"));
    EXPECT_EQ(view->bar().width(), WorkspaceInitialResourceLoadingView::kBarWidth);

    // The scene is built but its two device models are still loading: the overlay stays, even
    // long past the minimum time.
    f.canvas.inputs.devices = {device("a"), device("b", 1.5)};
    f.canvas.coordinator->makeView(f.canvas.view, f.canvas.inputs);
    f.now += std::chrono::seconds(2);
    f.runMainThreadWork();
    EXPECT_FALSE(f.canvas.scheduler.background.empty());
    EXPECT_TRUE(f.status.isPreparingInitialResources());
    EXPECT_TRUE(f.stage->isPreparingInitialResources());

    // The models arrive and the scene settles: the overlay fades and is gone for good.
    f.canvas.scheduler.runReady();
    EXPECT_EQ(f.canvas.loader.loads.load(), 2);
    EXPECT_FALSE(f.status.isPreparingInitialResources());
    EXPECT_FALSE(f.stage->isPreparingInitialResources());
    EXPECT_TRUE(workspace::testing::waitUntil([&f] { return !f.overlay()->isVisible(); },
                                              std::chrono::seconds(5)));
    f.canvas.inputs.devices.push_back(device("c", -1.5));
    f.canvas.update();
    f.runMainThreadWork();
    EXPECT_FALSE(f.stage->isPreparingInitialResources());
    EXPECT_FALSE(f.overlay()->isVisible());
}

// A stand-in for the canvas that counts its paints.
class PaintCountingWidget : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

TEST(WorkspaceCanvasLoadingOverlay,
     NothingBeneathTheOpaqueOverlayIsPaintedAndItFadesWithoutAnEffect) {
    LoadingFixture f;
    auto* canvas = new PaintCountingWidget;
    f.stage->setCanvas(canvas);
    presentInitialResourceLoading(f.status, *f.stage);
    f.stage->show();
    ASSERT_TRUE(f.overlay()->isVisible());
    // A graphics effect would draw the overlay into a stage-sized picture on every frame.
    EXPECT_EQ(f.overlay()->graphicsEffect(), nullptr);
    canvas->paints = 0;
    f.stage->repaint();
    EXPECT_EQ(canvas->paints, 0);

    f.status.setSceneResourcesSettled(true);
    f.now += std::chrono::seconds(2);
    f.canvas.scheduler.drain();
    ASSERT_FALSE(f.stage->isPreparingInitialResources());
    ASSERT_TRUE(workspace::testing::waitUntil([&f] { return !f.overlay()->isVisible(); },
                                              std::chrono::seconds(5)));
    f.stage->repaint();
    EXPECT_GT(canvas->paints, 0);
}

TEST(WorkspaceCanvasLoadingOverlay, AStatusThatIsDoneAlreadyLeavesTheStageAlone) {
    LoadingFixture f;
    f.status.setSceneResourcesSettled(true);
    f.now += std::chrono::seconds(1);
    f.canvas.scheduler.drain();
    ASSERT_FALSE(f.status.isPreparingInitialResources());
    presentInitialResourceLoading(f.status, *f.stage);
    f.stage->show();
    EXPECT_FALSE(f.stage->isPreparingInitialResources());
    EXPECT_FALSE(f.overlay()->isVisible());
}

}  // namespace
}  // namespace mirel::canvas
