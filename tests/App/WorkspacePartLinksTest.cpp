#include <gtest/gtest.h>

#include <QImage>

#include "App/AppSessionTestGraph.h"
#include "App/AppTestSupport.h"
#include "Mirel/App/Session/WorkspaceCanvasBridges.h"
#include "Mirel/Canvas/Live/Session/WorkspaceCanvasSession.h"
#include "Mirel/Canvas/Live/View/WorkspaceCanvasView.h"
#include "Mirel/Scene/Background/SceneBackgroundProjection.h"
#include "Mirel/Timeline/Model/WorkspaceTimelineModel.h"
#include "Mirel/Timeline/WorkspaceTimelineComposition.h"
#include "Mirel/Workspace/Background/WorkspaceBackgroundComposition.h"
#include "Mirel/Workspace/Background/WorkspaceBackgroundModel.h"
#include "Mirel/Workspace/Camera/WorkspaceCameraComposition.h"
#include "Mirel/Workspace/Camera/WorkspaceCameraModel.h"
#include "Mirel/Workspace/Camera/WorkspaceCameraTimelineEditing.h"
#include "Mirel/Workspace/Session/WorkspaceDocumentStore.h"
#include "Mirel/Workspace/Session/WorkspaceSession.h"

namespace mirel::app {
namespace {

constexpr const char* kProjectID = "project_links";

// One project of a temporary library opened as the application opens it, with its parts
// connected by the session factory; closed like a window closes it.
class WorkspacePartLinksTest : public ::testing::Test {
protected:
    void open() {
        const auto opened = graph.repository.openLibraryProject({kProjectID, std::nullopt}, {});
        session = graph.factory.makeSession(opened);
    }
    void TearDown() override {
        canvas.reset();
        if (!session)
            return;
        bool closed = false;
        graph.factory.closeSession(*session, [&closed](std::int64_t) { closed = true; });
        testing::waitUntil([&closed] { return closed; });
        session.reset();
    }
    workspace::WorkspaceCameraComposition& camera() {
        return *workspace::WorkspaceCameraComposition::of(*session);
    }
    timeline::WorkspaceTimelineModel& timeline() {
        return timeline::WorkspaceTimelineComposition::of(*session)->model();
    }
    // The live canvas with its previews and playback, without a view (no GPU here).
    canvas::WorkspaceCanvasSession& makeCanvas() {
        canvas = std::make_unique<canvas::WorkspaceCanvasSession>(
            *session, canvas::WorkspaceCanvasSession::Services{});
        new WorkspaceCanvasLivePreview(*canvas, *session, &camera(),
                                       workspace::WorkspaceBackgroundComposition::of(*session));
        new WorkspaceCanvasPlaybackBridge(*canvas,
                                          *timeline::WorkspaceTimelineComposition::of(*session));
        return *canvas;
    }

    testing::AppSessionTestGraph graph;
    std::unique_ptr<workspace::WorkspaceSession> session;
    std::unique_ptr<canvas::WorkspaceCanvasSession> canvas;
};

TEST_F(WorkspacePartLinksTest, CameraEditsFollowTheTimelinesAvailabilityAndTarget) {
    graph.library.addPackage(kProjectID);
    open();
    workspace::WorkspaceCameraTimelineEditing* editing = camera().timeline();
    ASSERT_NE(editing, nullptr);
    EXPECT_EQ(editing->cameraEditAvailability(),
              workspace::WorkspaceCameraEditAvailability::available);
    EXPECT_EQ(camera().model().currentEditTarget(), timeline().cameraEditTarget());

    // While the timeline is skimmed the camera may not be edited, and the camera shows the
    // timeline's camera at the skimmed time.
    int notified = 0;
    QObject context;
    editing->observe(&context, [&notified] { ++notified; });
    timeline().presentSkimmer(1.0);
    EXPECT_GT(notified, 0);
    EXPECT_EQ(editing->cameraEditAvailability(),
              workspace::WorkspaceCameraEditAvailability::timelineBusy);
    EXPECT_FALSE(camera().model().currentEditTarget());
    timeline().clearSkimmer();
    EXPECT_EQ(camera().model().currentEditTarget(),
              workspace::WorkspaceCameraEditTarget::authoredCamera());
}

TEST_F(WorkspacePartLinksTest, ABackgroundImageOnDiskReachesTheCanvasInputs) {
    graph.library.addPackage(kProjectID);
    const std::filesystem::path source = graph.library.outside() / "backdrop.png";
    std::filesystem::create_directories(source.parent_path());
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    ASSERT_TRUE(image.save(QString::fromStdString(source.string())));
    const scene::SceneDocument imported = repository::testing::importBackgroundImage(
        graph.repository, kProjectID, 0, source, "asset_backdrop");
    ASSERT_EQ(scene::SceneBackgroundProjection::settings(imported).mode,
              scene::SceneBackgroundMode::image);
    open();

    const canvas::WorkspaceDeviceSceneInputs inputs = makeCanvas().inputs();
    ASSERT_TRUE(inputs.backgroundMediaFile);
    EXPECT_TRUE(std::filesystem::is_regular_file(inputs.backgroundMediaFile->path));
    EXPECT_EQ(inputs.backgroundMediaFile->packageRoot.lexically_normal(),
              graph.library.packagePath(kProjectID).lexically_normal());
    ASSERT_TRUE(inputs.projectURL);
    EXPECT_EQ(inputs.projectURL->lexically_normal(),
              graph.library.packagePath(kProjectID).lexically_normal());
}

TEST_F(WorkspacePartLinksTest, TheCanvasShowsUnsavedBackgroundAndTheTimelinesPlayhead) {
    graph.library.addPackage(kProjectID);
    open();
    canvas::WorkspaceCanvasSession& live = makeCanvas();
    workspace::WorkspaceBackgroundModel& background =
        workspace::WorkspaceBackgroundComposition::of(*session)->background();
    const scene::SceneBackgroundSettings saved =
        scene::SceneBackgroundProjection::settings(session->documentStore().document());
    EXPECT_EQ(live.inputs().background, saved);

    background.beginInteraction();
    background.setMode(scene::SceneBackgroundMode::color);
    background.previewColor({0.2, 0.4, 0.6, 1});
    EXPECT_NE(background.renderSettings(), saved);
    EXPECT_EQ(live.inputs().background, background.renderSettings());
    background.cancelInteraction();
    testing::waitUntil([&] { return !background.isSavingBackground(); });

    // A scrub moves what the canvas presents.
    const double time = timeline().snappedTime(timeline().canvasDuration() / 2);
    timeline().scrub(time);
    EXPECT_DOUBLE_EQ(live.inputs().timelineTime, timeline().currentTime());
    EXPECT_FALSE(live.inputs().isPlaying);

    // The camera the canvas draws is the camera model's presentation.
    EXPECT_EQ(live.inputs().camera, camera().model().settings());
}

}  // namespace
}  // namespace mirel::app
