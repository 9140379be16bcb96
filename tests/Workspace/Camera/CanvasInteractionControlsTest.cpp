/*
 * Drives the canvas camera controls with synthetic mouse events and checks both the camera model
 * and the project on disk. The events go straight to the widget: a press and moves change the
 * model's settings as a preview, and the release queues a save. Saving is asynchronous, so the
 * tests wait for the workspace to become idle before they read the disk. The stored revision
 * serves as a save counter, since a gesture that is saved once raises it by one and a refused or
 * cancelled gesture leaves it alone.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QSignalSpy>

#include "Mirel/Scene/Camera/SceneCameraFraming.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Motion.h"
#include "Mirel/Widgets/WorkspaceImmediateHelpBubble.h"
#include "Mirel/Workspace/Camera/Canvas/CanvasInteractionControls.h"
#include "Mirel/Workspace/Camera/WorkspaceCameraComposition.h"
#include "Mirel/Workspace/Camera/WorkspaceCameraModel.h"
#include "Mirel/Workspace/Session/WorkspaceDocumentStore.h"
#include "Mirel/Workspace/Session/WorkspaceSession.h"
#include "Workspace/Camera/CameraTestWorkspace.h"
#include "Workspace/WorkspaceEventLoop.h"

namespace mirel::workspace {
namespace {

using scene::SceneCameraSettings;

class CanvasInteractionControlsTest : public ::testing::Test {
protected:
    CanvasInteractionControlsTest() : model(workspace.camera->model()), controls(model, &parent) {
        // The override is static state that outlives the fixture, so the destructor clears it
        // again; otherwise later tests in the same process would run with reduced motion too.
        widgets::Motion::setReducedOverride(true);
        parent.resize(1000, 600);
        // The viewport is handed over separately and differs from the parent's 1000 x 600.
        controls.setViewportSize(QSizeF(960, 540));
        controls.placeAt(QPoint(500, 588));
        parent.show();
    }
    ~CanvasInteractionControlsTest() override { widgets::Motion::setReducedOverride(std::nullopt); }

    // Converted to QRectF before taking the centre, because QRect::center() works on whole pixels:
    // a 4 pixel wide rectangle at 0 has its centre at 1 as a QRect and at 2 as a QRectF.
    QPointF centre(CanvasInteractionKind kind) const {
        return QRectF(controls.controlRect(kind)).center();
    }
    // `at` is in the coordinates of the bar. `held` lists the buttons down after the event, so a
    // move with the default is a drag. sendEvent delivers before it returns, so a test can check
    // the model on the next line.
    void send(QEvent::Type type, QPointF at, Qt::MouseButtons held = Qt::LeftButton) {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, at, controls.mapToGlobal(at), button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(&controls, &event);
    }
    void press(CanvasInteractionKind kind) { send(QEvent::MouseButtonPress, centre(kind)); }
    // The offset counts from the centre of the control, where press() went down, not from the
    // previous move: {80, 80} followed by {0, 0} brings the pointer back to its start.
    void moveBy(CanvasInteractionKind kind, QPointF offset) {
        send(QEvent::MouseMove, centre(kind) + offset);
    }
    // Without an offset the release happens at the centre, so a drag that ended elsewhere passes
    // the offset of its last move again. The left button is no longer held at this point.
    void release(CanvasInteractionKind kind, QPointF offset = {}) {
        send(QEvent::MouseButtonRelease, centre(kind) + offset, Qt::NoButton);
    }
    // Follows Qt's order for a double click, in which the second press arrives as
    // MouseButtonDblClick. The first click is therefore a complete press and release without
    // travel, and it must not cost a save of its own.
    void doubleClick(CanvasInteractionKind kind) {
        press(kind);
        release(kind);
        send(QEvent::MouseButtonDblClick, centre(kind));
        release(kind);
    }
    void hover(CanvasInteractionKind kind) { send(QEvent::MouseMove, centre(kind), Qt::NoButton); }
    // Has to succeed before the disk is read, both to see a save that was expected and to prove
    // that none was made.
    bool settle() {
        return testing::waitUntil([&] { return workspace.idle(); });
    }

    // The order of these members matters. The model is taken from the workspace, and the controls
    // need the model and the parent when they are built. On the way out the controls go before the
    // parent, which would otherwise delete its child, a plain member, itself.
    testing::CameraTestWorkspace workspace;
    WorkspaceCameraModel& model;
    QWidget parent;
    CanvasInteractionControls controls;
};

TEST_F(CanvasInteractionControlsTest, DraggingAControlPreviewsReleaseCommitsOnceDoubleClickResets) {
    const SceneCameraSettings start = model.settings();
    const std::int64_t before = workspace.revisionOnDisk();
    press(CanvasInteractionKind::pan);
    moveBy(CanvasInteractionKind::pan, {60, -30});
    EXPECT_EQ(model.interactionKind(), CanvasInteractionKind::pan);
    EXPECT_TRUE(controls.isHighlighted(CanvasInteractionKind::pan));
    EXPECT_NE(model.settings().rig.cameraLocalPosition.x, start.rig.cameraLocalPosition.x);
    // The button is still down, so the camera has moved in the model while the project keeps its
    // revision.
    EXPECT_EQ(workspace.revisionOnDisk(), before);
    release(CanvasInteractionKind::pan, {60, -30});
    ASSERT_TRUE(settle());
    EXPECT_EQ(workspace.revisionOnDisk(), before + 1);
    EXPECT_FALSE(model.interactionKind());
    // Kept to show below that the depth drag leaves the sideways position as the pan stored it.
    const double panned = workspace.cameraOnDisk().rig.cameraLocalPosition.x;
    EXPECT_NE(panned, start.rig.cameraLocalPosition.x);

    // The depth control moves the camera along its axis only.
    press(CanvasInteractionKind::dolly);
    moveBy(CanvasInteractionKind::dolly, {0, 80});
    release(CanvasInteractionKind::dolly, {0, 80});
    ASSERT_TRUE(settle());
    EXPECT_EQ(workspace.revisionOnDisk(), before + 2);
    EXPECT_NE(workspace.cameraOnDisk().rig.cameraLocalPosition.z, start.rig.cameraLocalPosition.z);
    EXPECT_EQ(workspace.cameraOnDisk().rig.cameraLocalPosition.x, panned);

    // Double-clicking the move control centres the camera again, in one more step.
    doubleClick(CanvasInteractionKind::pan);
    ASSERT_TRUE(settle());
    const auto home = SceneCameraSettings::workspaceDefault().rig.cameraLocalPosition;
    // Depth is left out of the comparison, because it was dragged away from the default above.
    EXPECT_EQ(workspace.cameraOnDisk().rig.cameraLocalPosition.x, home.x);
    EXPECT_EQ(workspace.cameraOnDisk().rig.cameraLocalPosition.y, home.y);
    EXPECT_EQ(workspace.revisionOnDisk(), before + 3);
}

// A sphere of radius 2 around (1, 0, -3), whatever the document holds.
class FixedFramingBounds final : public scene::SceneFramingBoundsProviding {
public:
    // The expected depth in the next test is computed from the same sphere, so the two must change
    // together.
    std::optional<scene::SceneCameraFraming::Sphere> framingSphere(
        const scene::SceneDocument&) const override {
        return scene::SceneCameraFraming::Sphere{{1, 0, -3}, 2};
    }
};

TEST_F(CanvasInteractionControlsTest, DoubleClickingTheDepthControlFramesTheScene) {
    // Without anything to measure the depth goes back to the default.
    press(CanvasInteractionKind::dolly);
    // Moves the depth off the default first; otherwise the double click would have nothing to
    // bring back and the check would pass by itself.
    moveBy(CanvasInteractionKind::dolly, {0, 80});
    release(CanvasInteractionKind::dolly, {0, 80});
    ASSERT_TRUE(settle());
    doubleClick(CanvasInteractionKind::dolly);
    ASSERT_TRUE(settle());
    const auto home = SceneCameraSettings::workspaceDefault().rig.cameraLocalPosition;
    EXPECT_EQ(workspace.cameraOnDisk().rig.cameraLocalPosition.z, home.z);

    // With the scene's bounds it goes to the depth the camera reset frames them from, at the
    // current lens; nothing else of the camera changes.
    model.setFramingBounds(std::make_shared<FixedFramingBounds>());
    // Read from the disk after the previous save has landed, as it is the input for the expected
    // framing, including the current field of view.
    const SceneCameraSettings before = workspace.cameraOnDisk();
    doubleClick(CanvasInteractionKind::dolly);
    ASSERT_TRUE(settle());
    const SceneCameraSettings after = workspace.cameraOnDisk();
    // The aspect ratio comes from the document, not from the 960 x 540 viewport of the controls.
    const double aspect =
        scene::SceneCameraFraming::aspect(workspace.session->documentStore().document());
    const double framed = scene::SceneCameraFraming::framed(
                              before, scene::SceneCameraFraming::Sphere{{1, 0, -3}, 2}, aspect)
                              .rig.cameraLocalPosition.z;
    EXPECT_NEAR(after.rig.cameraLocalPosition.z, framed, 1e-9);
    // Makes sure the two cases differ: if the framed depth equalled the default, a plain reset
    // would pass the check above as well.
    EXPECT_GT(framed, home.z);
    // The sphere is centred away from the origin, yet the pivot stays, since just the depth is
    // taken from the framing.
    EXPECT_EQ(after.rig.pivot, before.rig.pivot);
    EXPECT_EQ(after.rig.cameraLocalPosition.x, before.rig.cameraLocalPosition.x);
    EXPECT_EQ(after.fieldOfViewDegrees, before.fieldOfViewDegrees);
}

// Assistive technologies see each control as its own button with its label and hint.
TEST_F(CanvasInteractionControlsTest, EachControlIsItsOwnAccessibleButton) {
    const auto buttons = controls.findChildren<QAbstractButton*>();
    // Stops the test here on a wrong count, because both buttons are indexed below. Index 0 is the
    // pan control and index 1 the depth control.
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_EQ(buttons[0]->accessibleName(), widgets::localized("workspace.canvas.moveDevice"));
    EXPECT_EQ(buttons[0]->accessibleDescription(), widgets::localized("workspace.canvas.moveHint"));
    EXPECT_EQ(buttons[0]->geometry(), controls.controlRect(CanvasInteractionKind::pan));
    EXPECT_EQ(buttons[1]->accessibleName(), widgets::localized("workspace.canvas.adjustDepth"));
    EXPECT_EQ(buttons[1]->accessibleDescription(),
              widgets::localized("workspace.canvas.depthHint"));
    EXPECT_EQ(buttons[1]->geometry(), controls.controlRect(CanvasInteractionKind::dolly));
    // They leave the pointer to the bar.
    EXPECT_TRUE(buttons[0]->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST_F(CanvasInteractionControlsTest, APanTicksOnceOnEachArrivalAtTheCentre) {
    // Connected before the press, so that a tick given at the very start of the drag would be
    // counted too.
    QSignalSpy ticks(&controls, &CanvasInteractionControls::centerAligned);
    // Starting centred gives no tick, and a small wobble is not a departure.
    press(CanvasInteractionKind::pan);
    moveBy(CanvasInteractionKind::pan, {2, 2});
    moveBy(CanvasInteractionKind::pan, {0, 0});
    EXPECT_EQ(ticks.count(), 0);
    // Far away on both axes, then back across both centres in one step: one tick.
    moveBy(CanvasInteractionKind::pan, {80, 80});
    EXPECT_TRUE(controls.acknowledgedCenterGuides().isEmpty());
    moveBy(CanvasInteractionKind::pan, {0, 0});
    ASSERT_EQ(ticks.count(), 1);
    // The value 3 holds both axes together, which is why crossing both centres in one move gives
    // one signal instead of two.
    EXPECT_EQ(ticks.at(0).at(0).value<WorkspaceCanvasCenterAlignment>().rawValue, 3);
    EXPECT_TRUE(WorkspaceCanvasCenterAlignment::of(model.settings()).contains(3));
    // Away horizontally only and back: one more tick.
    moveBy(CanvasInteractionKind::pan, {80, 0});
    // The vertical axis stayed centred throughout, so just the horizontal arrival counts and the
    // total goes from 1 to 2.
    moveBy(CanvasInteractionKind::pan, {0, 0});
    EXPECT_EQ(ticks.count(), 2);
    release(CanvasInteractionKind::pan);
    EXPECT_TRUE(controls.acknowledgedCenterGuides().isEmpty());

    // A viewport one point high never re-arms a centre.
    controls.setViewportSize(QSizeF(960, 1));
    press(CanvasInteractionKind::pan);
    moveBy(CanvasInteractionKind::pan, {80, 80});
    moveBy(CanvasInteractionKind::pan, {0, 0});
    // The spy is not cleared in between, so 2 is still the total from the first drag.
    EXPECT_EQ(ticks.count(), 2);
    release(CanvasInteractionKind::pan);
}

TEST_F(CanvasInteractionControlsTest, WhileTheTimelineIsBusyTheBarExplainsAndChangesNothing) {
    const SceneCameraSettings start = model.settings();
    const std::int64_t before = workspace.revisionOnDisk();
    // The last argument is a localization key; the bubble shows its translation.
    controls.setAvailability(false, true, "workspace.camera.timeline.busy");
    hover(CanvasInteractionKind::dolly);
    // An unavailable control still reports the hover, which the explanation depends on.
    EXPECT_EQ(controls.hoveredInteraction(), CanvasInteractionKind::dolly);
    EXPECT_EQ(controls.hintBubble()->helpText(),
              widgets::localized("workspace.camera.timeline.busy"));
    EXPECT_TRUE(controls.hintBubble()->textLayout().isWrapped());
    EXPECT_EQ(controls.hintBubble()->textLayout().maximumWidth(),
              CanvasInteractionControls::kHintWrapWidth);
    press(CanvasInteractionKind::dolly);
    moveBy(CanvasInteractionKind::dolly, {0, 80});
    release(CanvasInteractionKind::dolly, {0, 80});
    doubleClick(CanvasInteractionKind::pan);
    EXPECT_FALSE(model.interactionKind());
    EXPECT_EQ(model.settings(), start);
    // Waits although no save is expected, so that one queued by mistake would have reached the
    // disk before the revision is compared.
    ASSERT_TRUE(settle());
    EXPECT_EQ(workspace.revisionOnDisk(), before);

    // Available again: the hover hint is the control's own, on one line.
    controls.setAvailability(true, true, std::nullopt);
    hover(CanvasInteractionKind::pan);
    EXPECT_EQ(controls.hintBubble()->helpText(),
              widgets::localized("workspace.canvas.panHoverTip"));
    EXPECT_FALSE(controls.hintBubble()->textLayout().isWrapped());
}

TEST_F(CanvasInteractionControlsTest, BecomingUnavailableCancelsARunningPanAndRestoresTheCamera) {
    const SceneCameraSettings start = model.settings();
    const std::int64_t before = workspace.revisionOnDisk();
    press(CanvasInteractionKind::pan);
    moveBy(CanvasInteractionKind::pan, {80, 40});
    EXPECT_TRUE(controls.isHighlighted(CanvasInteractionKind::pan));
    ASSERT_EQ(model.interactionKind(), CanvasInteractionKind::pan);
    // Arrives in the middle of the drag, with the button still held and a preview on screen.
    controls.setAvailability(false, false, "workspace.camera.timeline.unsupported");
    EXPECT_FALSE(model.interactionKind());
    // The camera is back at its settings from before the press at once, without waiting for a
    // save.
    EXPECT_EQ(model.settings(), start);
    EXPECT_TRUE(controls.acknowledgedCenterGuides().isEmpty());
    // The button comes up after the cancellation, as it would for a person still holding it; this
    // late release must not commit anything.
    release(CanvasInteractionKind::pan, {80, 40});
    ASSERT_TRUE(settle());
    EXPECT_EQ(workspace.revisionOnDisk(), before);
    EXPECT_EQ(model.settings(), start);
}

}  // namespace
}  // namespace mirel::workspace
