/*
 * Checks that the parts of one open project session act on each other: camera, timeline,
 * background, labels and the live canvas. A test puts a package in the temporary library, calls
 * open() and, where the canvas matters, makeCanvas(), which ties the canvas to the session's
 * parts. It then edits through one part and reads the effect from another, often from the canvas
 * session's inputs(). Label edits under way must show there without raising the document store's
 * revision, and a finished one must raise it by one. TearDown releases the canvas before closing
 * the session it was built on.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QTest>
#include <algorithm>
#include <fstream>

#include "App/AppSessionTestGraph.h"
#include "App/AppTestSupport.h"
#include "Mirel/App/Session/WorkspaceCanvasBridges.h"
#include "Mirel/Canvas/Live/Scene/WorkspaceDeviceSceneCoordinator.h"
#include "Mirel/Canvas/Live/Session/WorkspaceCanvasSession.h"
#include "Mirel/Canvas/Live/View/QtWorkspaceSceneWorkScheduler.h"
#include "Mirel/Canvas/Live/View/WorkspaceCanvasView.h"
#include "Mirel/Scene/Background/SceneBackgroundProjection.h"
#include "Mirel/Scene/Camera/SceneCameraProjection.h"
#include "Mirel/Scene/Clips/Camera/SceneCameraAnimationProjection.h"
#include "Mirel/Timeline/Labels/WorkspaceTimelineLabelsPositionEditor.h"
#include "Mirel/Timeline/Model/WorkspaceTimelineModel.h"
#include "Mirel/Timeline/WorkspaceTimelineComposition.h"
#include "Mirel/Workspace/Background/WorkspaceBackgroundComposition.h"
#include "Mirel/Workspace/Background/WorkspaceBackgroundModel.h"
#include "Mirel/Workspace/Camera/Focus/WorkspaceFocusPickingOverlay.h"
#include "Mirel/Workspace/Camera/Focus/WorkspaceFocusPickingState.h"
#include "Mirel/Workspace/Camera/WorkspaceCameraComposition.h"
#include "Mirel/Workspace/Camera/WorkspaceCameraModel.h"
#include "Mirel/Workspace/Camera/WorkspaceCameraTimelineEditing.h"
#include "Mirel/Workspace/Devices/Views/WorkspaceDeviceValueField.h"
#include "Mirel/Workspace/Labels/WorkspaceLabelsComposition.h"
#include "Mirel/Workspace/Labels/WorkspaceLabelsModel.h"
#include "Mirel/Workspace/Labels/WorkspaceLabelsSection.h"
#include "Mirel/Workspace/Session/WorkspaceDocumentStore.h"
#include "Mirel/Workspace/Session/WorkspaceSession.h"
#include "Mirel/Workspace/Sync/WorkspaceProjectMediaCheck.h"

namespace mirel::app {
namespace {

constexpr const char* kProjectID = "project_links";

// One project of a temporary library opened as the application opens it, with its parts
// connected by the session factory; closed like a window closes it.
class WorkspacePartLinksTest : public ::testing::Test {
protected:
    // Reads the project through the repository, so the package, and any import into it, must be in
    // place before this call.
    void open() {
        const auto opened = graph.repository.openLibraryProject({kProjectID, std::nullopt}, {});
        session = graph.factory.makeSession(opened);
    }
    void TearDown() override {
        // The canvas was built on *session, so it goes first. closeSession reports its end through
        // the callback, and the session object is destroyed after the wait for it. A test that
        // stopped before open() has no session to close.
        canvas.reset();
        if (!session)
            return;
        bool closed = false;
        graph.factory.closeSession(*session, [&closed](std::int64_t) { closed = true; });
        testing::waitUntil([&closed] { return closed; });
        session.reset();
    }
    // This and timeline() dereference the session and the composition found on it, so they may be
    // used only after open().
    workspace::WorkspaceCameraComposition& camera() {
        return *workspace::WorkspaceCameraComposition::of(*session);
    }
    timeline::WorkspaceTimelineModel& timeline() {
        return timeline::WorkspaceTimelineComposition::of(*session)->model();
    }
    // The live canvas with its previews and playback, without a view (no GPU here).
    canvas::WorkspaceCanvasSession& makeCanvas() {
        // Needs open() first. A second call would replace the canvas and leave references returned
        // by the first one dangling, so a test calls this once and keeps the result.
        canvas = std::make_unique<canvas::WorkspaceCanvasSession>(
            *session, canvas::WorkspaceCanvasSession::Services{});
        new WorkspaceCanvasLivePreview(
            *canvas, *session, &camera(), workspace::WorkspaceBackgroundComposition::of(*session),
            &timeline::WorkspaceTimelineLabelsPositionEditor::install(*session));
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
    // Skimming must both notify the observer and change the answers: the availability turns to
    // timelineBusy and the edit target becomes empty. After clearSkimmer the authored camera is
    // the target again.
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
    // The import is made before open(), so the session loads a document already in image mode. The
    // assertion on the mode keeps a failed import from looking like a broken link to the canvas.
    const scene::SceneDocument imported = repository::testing::importBackgroundImage(
        graph.repository, kProjectID, 0, source, "asset_backdrop");
    ASSERT_EQ(scene::SceneBackgroundProjection::settings(imported).mode,
              scene::SceneBackgroundMode::image);
    open();

    const canvas::WorkspaceDeviceSceneInputs inputs = makeCanvas().inputs();
    // The file is optional and is asserted before it is dereferenced. Its packageRoot must be the
    // project's own package, not the folder the source picture came from.
    ASSERT_TRUE(inputs.backgroundMediaFile);
    EXPECT_TRUE(std::filesystem::is_regular_file(inputs.backgroundMediaFile->path));
    EXPECT_EQ(inputs.backgroundMediaFile->packageRoot.lexically_normal(),
              graph.library.packagePath(kProjectID).lexically_normal());
    ASSERT_TRUE(inputs.projectURL);
    EXPECT_EQ(inputs.projectURL->lexically_normal(),
              graph.library.packagePath(kProjectID).lexically_normal());
}

// A background copy replaced with other bytes of the same size while the project is open is no
// longer drawn: the canvas shows it as missing once the media check has read it, and draws it
// again once the copy is back.
TEST_F(WorkspacePartLinksTest, ABackgroundCopyChangedWhileOpenLeavesTheCanvasInputs) {
    graph.library.addPackage(kProjectID);
    const std::filesystem::path source = graph.library.outside() / "backdrop.png";
    std::filesystem::create_directories(source.parent_path());
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    ASSERT_TRUE(image.save(QString::fromStdString(source.string())));
    repository::testing::importBackgroundImage(graph.repository, kProjectID, 0, source,
                                               "asset_backdrop");
    open();
    canvas::WorkspaceCanvasSession& live = makeCanvas();
    // The check that runs on opening has to be over before the picture is recorded, so that the
    // loss seen later comes from the changed bytes.
    ASSERT_TRUE(testing::waitUntil([&] { return !session->mediaCheck().isChecking(); }));
    const auto shown = live.inputs().backgroundMediaFile;
    ASSERT_TRUE(shown);

    // The lambda closes the input file on return, before the same path is rewritten.
    std::string bytes = [&] {
        std::ifstream in(shown->path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    const std::string original = bytes;
    // Reversing keeps the byte count, so the size cannot reveal the change and the content has to
    // be read.
    std::reverse(bytes.begin(), bytes.end());
    // The temporary stream is flushed and closed at the end of the statement, so the new content
    // is written out before the wait begins.
    std::ofstream(shown->path, std::ios::binary | std::ios::trunc) << bytes;
    ASSERT_TRUE(testing::waitUntil([&] { return !live.inputs().backgroundMediaFile; }));

    std::ofstream(shown->path, std::ios::binary | std::ios::trunc) << original;
    // shown still holds the value from before the change, so equality means that the same file is
    // back, not just some file.
    ASSERT_TRUE(testing::waitUntil([&] { return live.inputs().backgroundMediaFile == shown; }));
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
    // This makes the next check meaningful: if the preview equalled the saved settings, a canvas
    // that ignored the model would pass too.
    EXPECT_NE(background.renderSettings(), saved);
    EXPECT_EQ(live.inputs().background, background.renderSettings());
    background.cancelInteraction();
    testing::waitUntil([&] { return !background.isSavingBackground(); });

    // A scrub moves what the canvas presents.
    const double time = timeline().snappedTime(timeline().canvasDuration() / 2);
    timeline().scrub(time);
    // The canvas is compared with currentTime() and not with the requested time, so the timeline
    // alone decides where the scrub lands.
    EXPECT_DOUBLE_EQ(live.inputs().timelineTime, timeline().currentTime());
    EXPECT_FALSE(live.inputs().isPlaying);

    // The camera the canvas draws is the camera model's presentation.
    EXPECT_EQ(live.inputs().camera, camera().model().settings());
}

// Two camera clips meeting at 2 s, so the keyframe there links c0's end and c1's start.
scene::SceneDocument documentWithLinkedClips() {
    scene::SceneDocument document =
        repository::testing::RepositoryTestLibrary::document(kProjectID, 3);
    document.canvas.duration = 10;
    scene::SceneCameraSettings camera = scene::SceneCameraSettings::workspaceDefault();
    camera.id = "camera_main";
    // Each projection call returns the changed document, so the result is assigned back for the
    // next step to build on. The camera goes in before the clips that name it as their target.
    document = scene::SceneCameraProjection::applying(camera, document);
    int index = 0;
    for (const auto& [start, end] : {std::pair{0.0, 2.0}, std::pair{2.0, 5.0}}) {
        scene::SceneCameraAnimationClip clip;
        // index goes up here, before the end state uses it: c0 ends 1 degree above the camera's
        // field of view and c1 2 degrees above. Both start from the camera's own state.
        clip.id = "c" + std::to_string(index++);
        clip.targetCameraID = camera.id;
        clip.name = "Move";
        clip.startTime = start;
        clip.endTime = end;
        clip.startState = camera;
        clip.endState = camera;
        clip.endState.fieldOfViewDegrees = camera.fieldOfViewDegrees + index;
        clip.motionPayload.timing = scene::SceneMotionTiming::linear();
        document = scene::SceneCameraAnimationProjection::upserting(clip, document);
    }
    return document;
}

// The camera inspector's timing edit reaches the timeline through the session's bridge: open, it
// is the timeline's live interaction (no history step under it); ended, none is left open.
TEST_F(WorkspacePartLinksTest, TheInspectorsTimingEditIsTheTimelinesLiveInteraction) {
    graph.library.addPackage(documentWithLinkedClips());
    open();
    workspace::WorkspaceCameraTimelineEditing* editing = camera().timeline();
    ASSERT_NE(editing, nullptr);
    // The timing edit works on the selected clip. Selecting must not open a live interaction by
    // itself, so the one seen later can only come from the begin call.
    timeline().selectClip("c0");
    ASSERT_TRUE(editing->selectedClip());
    ASSERT_FALSE(timeline().hasLiveInteraction());

    editing->beginSelectedAnimationTimingEdit();
    EXPECT_TRUE(timeline().isAnimationTimingEditOpen());
    EXPECT_TRUE(timeline().hasLiveInteraction());
    // A begin needs its matching end: the timeline keeps the interaction open until this call.
    editing->endSelectedAnimationTimingEdit();
    EXPECT_FALSE(timeline().isAnimationTimingEditOpen());
    EXPECT_FALSE(timeline().hasLiveInteraction());
}

TEST_F(WorkspacePartLinksTest, ALabelsPositionDragMovesTheCanvasLabelsAndSavesOnceAtItsEnd) {
    graph.library.addPackage(documentWithLinkedClips());
    open();
    canvas::WorkspaceCanvasSession& live = makeCanvas();
    // makeCanvas has already called install for this session and handed the editor to the live
    // preview. The checks below rely on this call reaching that same editor.
    auto& editor = timeline::WorkspaceTimelineLabelsPositionEditor::install(*session);
    // Puts the playhead on the keyframe shared by c0 and c1; the assertion that follows makes an
    // editable position there a precondition for the drags.
    timeline().scrub(2);
    ASSERT_TRUE(editor.canEditLabelsPosition());
    workspace::WorkspaceLabelsPositionControls controls(editor);
    controls.show();
    QLabel& caption = controls.xField().caption();
    const std::int64_t revision = session->documentStore().revision();
    using Position = scene::SceneDirectionalLabelPosition;
    // The labels start at the default position, so each expected x is the drag distance alone, at
    // 100 pixels to one unit. From the press at 5, a move to 305 gives 3 and a move to 505 gives
    // 5.
    ASSERT_EQ(live.inputs().labelsPosition, Position{});

    // While the X caption is dragged the canvas labels follow, and nothing is saved.
    QTest::mousePress(&caption, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseMove(&caption, QPoint(305, 5));
    EXPECT_NEAR(live.inputs().labelsPosition.x, 3, 1e-9);
    QTest::mouseMove(&caption, QPoint(505, 5));
    EXPECT_NEAR(live.inputs().labelsPosition.x, 5, 1e-9);
    EXPECT_EQ(session->documentStore().revision(), revision);

    // Escape puts the saved position back on the canvas and saves nothing.
    QTest::keyClick(&caption, Qt::Key_Escape);
    EXPECT_EQ(live.inputs().labelsPosition, Position{});
    // The edit has ended: no preview is left to pin the labels over scrubbing or undo.
    EXPECT_FALSE(editor.labelsPositionPreview());
    QTest::mouseRelease(&caption, Qt::LeftButton, {}, QPoint(505, 5));
    // Any save would have started by now (it waits for the next turn of the event loop).
    testing::waitUntil([] { return false; }, std::chrono::milliseconds(50));
    // isSaving tells of a save under way and the revision of one already finished; it takes both
    // to rule out a save.
    EXPECT_FALSE(editor.isSaving());
    EXPECT_EQ(session->documentStore().revision(), revision);

    // A drag that ends saves once, at its end, and the canvas keeps the labels there.
    QTest::mousePress(&caption, Qt::LeftButton, {}, QPoint(5, 5));
    // The new drag starts from the restored position and not from the cancelled 5: pressing at 5
    // and ending at 205 gives 2. Its two moves still make one save.
    QTest::mouseMove(&caption, QPoint(105, 5));
    QTest::mouseMove(&caption, QPoint(205, 5));
    EXPECT_EQ(session->documentStore().revision(), revision);
    QTest::mouseRelease(&caption, Qt::LeftButton, {}, QPoint(205, 5));
    EXPECT_NEAR(live.inputs().labelsPosition.x, 2, 1e-9);
    ASSERT_TRUE(testing::waitUntil([&] { return !editor.isSaving(); }));
    EXPECT_EQ(session->documentStore().revision(), revision + 1);
    // With the preview gone, the 2 read next must come from the saved position.
    EXPECT_FALSE(editor.labelsPositionPreview());
    EXPECT_NEAR(live.inputs().labelsPosition.x, 2, 1e-9);
}

// Click-to-focus on the canvas as the camera bridge lays it out: its layer over the view, the
// crosshair while focus blur is on, and Escape or the canvas going away ending it.
TEST_F(WorkspacePartLinksTest, ClickToFocusIsLaidOverTheCanvasAndEndsOnEscapeOrWhenHidden) {
    graph.library.addPackage(kProjectID);
    open();
    canvas::WorkspaceCanvasSession& live = makeCanvas();
    // The services hold only a pointer to the scheduler. Its owner is declared ahead of area,
    // which is given the view, and is therefore destroyed after it.
    canvas::QtWorkspaceSceneWorkScheduler schedulerOwner;
    canvas::WorkspaceSceneWorkScheduling& scheduler = schedulerOwner.scheduling();
    canvas::WorkspaceDeviceSceneServices services;
    services.scheduler = &scheduler;
    auto* view = new canvas::WorkspaceCanvasView(
        std::make_unique<canvas::WorkspaceDeviceSceneCoordinator>(std::move(services)));
    canvas::WorkspaceCanvasArea area(view);
    area.resize(800, 500);
    auto* bridge = new WorkspaceCanvasCameraBridge(live, camera());
    view->setCameraInteracting(bridge);
    // The view is given the bridge first, and then the bridge is told that the area has appeared.
    // Only after that is the overlay looked up among the view's children.
    bridge->canvasAreaDidAppear(area);
    auto* overlay = view->findChild<workspace::WorkspaceFocusPickingOverlay*>();
    ASSERT_NE(overlay, nullptr);
    workspace::WorkspaceFocusPickingState& picking = camera().focusPicking();

    picking.setPresented(true);
    EXPECT_TRUE(view->isFocusPickingPresented());
    EXPECT_TRUE(overlay->showsBanner());
    EXPECT_NE(view->cursor().shape(), Qt::CrossCursor);  // focus blur is off
    // The crosshair needs both picking presented and focus blur on, so it is checked with one of
    // them missing and then with both.
    camera().model().setFocusBlurEnabled(true);
    EXPECT_EQ(view->cursor().shape(), Qt::CrossCursor);
    EXPECT_TRUE(overlay->showsControl());

    // The key goes to the view, but the picking state belongs to the camera, so the state, the
    // view and the cursor are each checked to agree.
    QTest::keyClick(view, Qt::Key_Escape);
    EXPECT_FALSE(picking.isPresented());
    EXPECT_FALSE(view->isFocusPickingPresented());
    EXPECT_NE(view->cursor().shape(), Qt::CrossCursor);

    // Escape ended the picking, so it has to be presented again. This test never shows area, and
    // the hide event is therefore sent by hand.
    picking.setPresented(true);
    QHideEvent hidden;
    QCoreApplication::sendEvent(view, &hidden);
    EXPECT_FALSE(picking.isPresented());
    // The view lets go of the bridge before area is destroyed at the end of the test and the
    // canvas in TearDown.
    view->setCameraInteracting(nullptr);
}

TEST_F(WorkspacePartLinksTest, TypedLabelTextShowsOnTheCanvasAtEveryKeystroke) {
    graph.library.addPackage(kProjectID);
    open();
    canvas::WorkspaceCanvasSession& live = makeCanvas();
    workspace::WorkspaceLabelsModel& labels =
        workspace::WorkspaceLabelsComposition::of(*session)->labels();
    const std::int64_t revision = session->documentStore().revision();
    using Slot = scene::SceneDirectionalLabelSlot;
    labels.beginInteraction();
    for (const std::string typed : {"N", "Ne", "New"}) {
        // Each preview is read back before the next one, so a canvas that caught up only at the
        // end would already fail at "N".
        labels.previewText(typed, Slot::top);
        EXPECT_EQ(live.inputs().labels.text(Slot::top), typed);
    }
    EXPECT_EQ(session->documentStore().revision(), revision);
    // Three previews and one commit make one new revision. The text is read once more after the
    // save, so it must outlast the interaction that previewed it.
    labels.commitInteraction();
    ASSERT_TRUE(testing::waitUntil([&] { return !labels.isSaving(); }));
    EXPECT_EQ(session->documentStore().revision(), revision + 1);
    EXPECT_EQ(live.inputs().labels.text(Slot::top), "New");
}

}  // namespace
}  // namespace mirel::app
