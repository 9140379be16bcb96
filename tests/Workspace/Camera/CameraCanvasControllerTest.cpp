/*
 * Sends hand-made mouse, wheel and key events straight to the camera canvas controller and checks
 * the camera model, the focus picking state and the camera stored on disk. A gesture changes the
 * model at once, but saving finishes later, so the tests call settle() before they read the disk
 * or count revisions. One revision more means one commit, however many moves the gesture had. The
 * remaining tests cover the picking state alone and the overlay that shows it, including the
 * painted shadow of its banner.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <cmath>
#include <vector>

#include "Mirel/Widgets/SwitchToggle.h"
#include "Mirel/Workspace/Camera/Canvas/WorkspaceCameraCanvasController.h"
#include "Mirel/Workspace/Camera/Focus/WorkspaceFocusPickingOverlay.h"
#include "Mirel/Workspace/Camera/Focus/WorkspaceFocusPickingState.h"
#include "Mirel/Workspace/Camera/WorkspaceCameraComposition.h"
#include "Mirel/Workspace/Camera/WorkspaceCameraModel.h"
#include "Workspace/Camera/CameraTestWorkspace.h"
#include "Workspace/WorkspaceEventLoop.h"

namespace mirel::workspace {
namespace {

using scene::SceneCameraSettings;

// The one point serves as both local and global position.
QMouseEvent mouse(QEvent::Type type, QPointF at, Qt::MouseButton button,
                  Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // In Qt, buttons() on a release no longer contains the button that went up.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : button;
    return QMouseEvent(type, at, at, button, held, modifiers);
}

// 120 is Qt's angle delta for one ordinary wheel notch. There is no pixel delta and no scroll
// phase, as with a plain mouse wheel, so no event tells the controller that the turning is over.
QWheelEvent wheelNotch(int notches) {
    return QWheelEvent(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, notches * 120),
                       Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
}

class CameraCanvasControllerTest : public ::testing::Test {
protected:
    // Members are built in declaration order: the workspace must come before the references into
    // its camera, and the surface before the controller that receives it.
    CameraCanvasControllerTest()
        : model(workspace.camera->model()),
          picking(workspace.camera->focusPicking()),
          controller(model, picking, surface) {
        // The round size keeps expected values easy to work out: the point (750, 500) is (0.75, 1)
        // in normalized terms.
        surface.size = QSizeF(1000, 500);
        controller.setOnSelect([this](QPointF point) { selections.push_back(point); });
    }

    // Releases at the last point passed, or at the press itself when the list is empty, which is
    // how click() is made.
    void drag(Qt::MouseButton button, QPointF from, std::initializer_list<QPointF> through,
              Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        controller.mousePress(mouse(QEvent::MouseButtonPress, from, button, modifiers));
        QPointF last = from;
        for (QPointF point : through) {
            controller.mouseMove(mouse(QEvent::MouseMove, point, button, modifiers));
            last = point;
        }
        controller.mouseRelease(mouse(QEvent::MouseButtonRelease, last, button, modifiers));
    }

    void click(QPointF at, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        drag(Qt::LeftButton, at, {}, modifiers);
    }

    // Waits until the workspace is idle; callers assert the result, since disk values read earlier
    // could still be the old ones.
    bool settle() {
        return testing::waitUntil([&] { return workspace.idle(); });
    }

    testing::CameraTestWorkspace workspace;
    WorkspaceCameraModel& model;
    WorkspaceFocusPickingState& picking;
    testing::FakeCameraSurface surface;
    WorkspaceCameraCanvasController controller;
    std::vector<QPointF> selections;
};

TEST_F(CameraCanvasControllerTest, LeftDragOrbitsMiddleDragPansAndEachCommitsOnce) {
    const SceneCameraSettings start = model.settings();
    const std::int64_t before = workspace.revisionOnDisk();
    // Both moves belong to one drag and add up to 100 and 50 pixels; each axis turns 0.18° per
    // pixel here.
    drag(Qt::LeftButton, {100, 100}, {{150, 120}, {200, 150}});
    EXPECT_FALSE(controller.surfaceDrag());
    ASSERT_TRUE(settle());
    EXPECT_EQ(workspace.revisionOnDisk(), before + 1);
    // 100 × 50 pixels on a 1000 × 500 canvas: y −18°, x −9° from the start.
    EXPECT_NEAR(workspace.cameraOnDisk().rig.orbitRotationDegrees.y,
                start.rig.orbitRotationDegrees.y - 18, 1e-9);
    EXPECT_NEAR(workspace.cameraOnDisk().rig.orbitRotationDegrees.x,
                start.rig.orbitRotationDegrees.x - 9, 1e-9);
    EXPECT_GT(surface.redraws, 0);

    drag(Qt::MiddleButton, {100, 100}, {{160, 100}});
    ASSERT_TRUE(settle());
    EXPECT_EQ(workspace.revisionOnDisk(), before + 2);
    EXPECT_LT(workspace.cameraOnDisk().rig.cameraLocalPosition.x, 0) << "dragging right pans left";
    EXPECT_TRUE(selections.empty()) << "drags are not clicks";
}

TEST_F(CameraCanvasControllerTest, SmallMovesStayAClickAndEscapeRestoresADrag) {
    click({50, 60});
    ASSERT_EQ(selections.size(), 1u) << "without focus blur a click selects";
    controller.mousePress(mouse(QEvent::MouseButtonPress, {50, 50}, Qt::LeftButton));
    // About 1.4 pixels from the press, which is not yet a drag.
    controller.mouseMove(mouse(QEvent::MouseMove, {51, 51}, Qt::LeftButton));
    EXPECT_FALSE(controller.surfaceDrag()) << "below the drag threshold";
    const SceneCameraSettings start = model.settings();
    controller.mouseMove(mouse(QEvent::MouseMove, {300, 50}, Qt::LeftButton));
    EXPECT_EQ(controller.surfaceDrag(), CanvasInteractionKind::orbit);
    EXPECT_NE(model.settings(), start);
    // Presented in the middle of the drag, so that the single Escape has to both restore the
    // camera and end picking.
    picking.setPresented(true);
    controller.keyPress(QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    EXPECT_EQ(model.settings(), start);
    EXPECT_FALSE(model.interactionKind());
    EXPECT_FALSE(picking.isPresented());
    // The button still goes up after Escape, and that release must not commit the cancelled drag.
    controller.mouseRelease(mouse(QEvent::MouseButtonRelease, {300, 50}, Qt::LeftButton));
    EXPECT_FALSE(model.isSavingCamera()) << "a cancelled drag stores nothing";
}

TEST_F(CameraCanvasControllerTest, WheelTurnsAreOneDollyCommittedWhenTheGestureEnds) {
    const double z = model.settings().rig.cameraLocalPosition.z;
    const std::int64_t before = workspace.revisionOnDisk();
    controller.wheel(wheelNotch(1));
    controller.wheel(wheelNotch(1));
    EXPECT_TRUE(controller.isWheelGestureActive());
    // Each notch counts as 50 pixels at 0.002 per pixel, so two notches move the camera by 0.2.
    EXPECT_NEAR(model.settings().rig.cameraLocalPosition.z, z - 100 * 0.002, 1e-12)
        << "two notches travel 100 pixels towards the pivot";
    EXPECT_FALSE(model.isSavingCamera());
    // Nothing more is sent; the controller ends the gesture by itself, and only then is the camera
    // saved, once for both notches.
    ASSERT_TRUE(testing::waitUntil([&] { return !controller.isWheelGestureActive(); }));
    ASSERT_TRUE(settle());
    EXPECT_EQ(workspace.revisionOnDisk(), before + 1);
    EXPECT_NEAR(workspace.cameraOnDisk().rig.cameraLocalPosition.z, z - 0.2, 1e-12);

    // The depth control's double-click puts the distance back to the default.
    controller.controlDoubleClicked(CanvasInteractionKind::dolly);
    ASSERT_TRUE(settle());
    EXPECT_NEAR(workspace.cameraOnDisk().rig.cameraLocalPosition.z,
                SceneCameraSettings::workspaceDefault().rig.cameraLocalPosition.z, 1e-12);
}

TEST_F(CameraCanvasControllerTest, ClicksPickTheFocusWhilePickingOrWithAlt) {
    // Without focus blur a click selects instead of picking. The save has to finish first, because
    // a pending one refuses picks.
    model.setFocusBlurEnabled(true);
    ASSERT_TRUE(settle());
    // Alt-click without picking presented: the hit distance becomes the custom focus.
    surface.hit = 2.5;
    click({250, 125}, Qt::AltModifier);
    EXPECT_EQ(model.settings().lensEffects.focusBlur.target, scene::SceneCameraFocusTarget::custom);
    EXPECT_DOUBLE_EQ(model.settings().lensEffects.focusBlur.focusDistance, 2.5);
    EXPECT_EQ(picking.normalizedPoint(), QPointF(0.5, 0.5)) << "the control moves only while shown";
    // The next click is meant to meet a pending save; if it had already finished, the refusal
    // below would prove nothing.
    ASSERT_TRUE(model.isSavingCamera());
    picking.setPresented(true);
    click({750, 500});
    EXPECT_EQ(picking.normalizedPoint(), QPointF(0.5, 0.5)) << "no pick while the camera saves";
    ASSERT_TRUE(settle());

    // While presented a click on empty background keeps the distance and moves the control.
    picking.setPresented(true);
    EXPECT_TRUE(controller.showsFocusCursor());
    // No hit means no new distance, so 2.5 stays.
    surface.hit.reset();
    click({750, 500});
    EXPECT_DOUBLE_EQ(model.settings().lensEffects.focusBlur.focusDistance, 2.5);
    EXPECT_EQ(picking.normalizedPoint(), QPointF(0.75, 1));
    EXPECT_TRUE(selections.empty());

    // While the camera cannot be edited the click does nothing at all.
    controller.setCanEditCamera([] { return false; });
    // A distance of 9 would show up in the model if the click got through.
    surface.hit = 9;
    click({100, 100});
    EXPECT_DOUBLE_EQ(model.settings().lensEffects.focusBlur.focusDistance, 2.5);
    EXPECT_EQ(picking.normalizedPoint(), QPointF(0.75, 1));
    ASSERT_TRUE(settle());
}

TEST(WorkspaceFocusPickingStateTest, PlacesClampsAndIgnoresWhatItMust) {
    WorkspaceFocusPickingState state;
    // The state starts at the centre and ignores placement until it is presented.
    state.placeControl({0.2, 0.2});
    EXPECT_EQ(state.normalizedPoint(), QPointF(0.5, 0.5)) << "not presented";
    state.setPresented(true);
    struct Case {
        QPointF in;
        QPointF out;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // The cases share one state, so order matters: the two non-finite points are refused whole and
    // leave the starting centre, then (-0.2, 1.7) is clamped on each axis to (0, 1).
    const Case cases[] = {{{std::nan(""), 0.3}, {0.5, 0.5}},
                          {{0.3, inf}, {0.5, 0.5}},
                          {{-0.2, 1.7}, {0, 1}},
                          {{0.25, 0.75}, {0.25, 0.75}}};
    for (const Case& c : cases) {
        state.placeControl(c.in);
        EXPECT_EQ(state.normalizedPoint(), c.out);
    }
    // Connected after the placements, so only focus updates count: 0 becomes 0.001 and 9 becomes
    // 5.6, then NaN is refused and 5.6 is already shown.
    int changes = 0;
    QObject::connect(&state, &WorkspaceFocusPickingState::changed, [&] { ++changes; });
    state.updateDisplayedFocus(0);
    EXPECT_EQ(state.displayedFocus(), 0.001);
    state.updateDisplayedFocus(9);
    EXPECT_EQ(state.displayedFocus(), 5.6);
    state.updateDisplayedFocus(std::nan(""));
    state.updateDisplayedFocus(5.6);
    EXPECT_EQ(state.displayedFocus(), 5.6);
    EXPECT_EQ(changes, 2) << "equal and refused writes notify nobody";
}

TEST_F(CameraCanvasControllerTest, OverlayMapsTheApertureLogarithmicallyAndEditsInOneSession) {
    using Overlay = WorkspaceFocusPickingOverlay;
    // Values outside 0.001 to 5.6 land on the ends of the slider. Half way is the geometric mean,
    // √(0.001 × 5.6) ≈ 0.0748, and the expected 0.075 shows that the result is rounded as well.
    EXPECT_DOUBLE_EQ(Overlay::sliderPosition(0.0005), 0);
    EXPECT_DOUBLE_EQ(Overlay::sliderPosition(9), 1);
    EXPECT_NEAR(Overlay::focusForSliderPosition(0.5), 0.075, 1e-12);
    EXPECT_EQ(Overlay::formattedFocus(5.6), QStringLiteral("5.6"));
    EXPECT_EQ(Overlay::formattedFocus(2), QStringLiteral("2"));
    // Near the bottom edge the slider goes above the reticle.
    EXPECT_EQ(Overlay::controlCentre({100, 400}, 600), QPointF(100, 430));
    // The centre lies 30 below the point at 400, but 30 above it at 500, in a canvas 600 high.
    EXPECT_EQ(Overlay::controlCentre({100, 500}, 600), QPointF(100, 470));

    QWidget canvas;
    canvas.resize(800, 600);
    // Declared after its parent, so it is destroyed first and the canvas has no child left to
    // delete.
    Overlay overlay(picking, model, &canvas);
    canvas.show();
    EXPECT_FALSE(overlay.showsBanner());
    picking.setPresented(true);
    EXPECT_TRUE(overlay.showsBanner());
    EXPECT_FALSE(overlay.showsControl()) << "focus blur is off";
    overlay.focusBlurSwitch().click();
    EXPECT_TRUE(overlay.showsControl());
    // The switch saves the camera too; that revision must be in before the count below is taken.
    ASSERT_TRUE(settle());

    const std::int64_t before = workspace.revisionOnDisk();
    overlay.sliderWrote(0.5);  // a write before the editing flag opens the session itself
    overlay.sliderWrote(0.25);
    EXPECT_TRUE(overlay.hasSliderSession());
    EXPECT_FALSE(model.isSavingCamera());
    // Ending the session commits once, with the last write, 0.25, and not the earlier 0.5.
    overlay.sliderEditingChanged(false);
    ASSERT_TRUE(settle());
    EXPECT_EQ(workspace.revisionOnDisk(), before + 1);
    EXPECT_DOUBLE_EQ(workspace.cameraOnDisk().lensEffects.focusBlur.focus,
                     Overlay::focusForSliderPosition(0.25));
    EXPECT_DOUBLE_EQ(picking.displayedFocus(), Overlay::focusForSliderPosition(0.25));

    overlay.closeButton().click();
    EXPECT_FALSE(picking.isPresented());
    EXPECT_FALSE(overlay.showsBanner());
}

TEST_F(CameraCanvasControllerTest, BannerShadowFadesSoftlyInsideTheBanner) {
    QWidget canvas;
    canvas.resize(800, 600);
    WorkspaceFocusPickingOverlay overlay(picking, model, &canvas);
    canvas.show();
    picking.setPresented(true);
    QWidget& banner = overlay.banner();
    QImage picture(banner.size(), QImage::Format_ARGB32_Premultiplied);
    // On a transparent picture the alpha of a pixel is exactly what the banner painted there.
    picture.fill(Qt::transparent);
    banner.render(&picture, {}, {}, QWidget::RenderFlags());  // the banner alone, no children
    const int x = banner.width() / 2;
    // The capsule's lowest opaque row, then the shadow below it: it fades over several rows and
    // is gone before the banner's bottom edge, where a hard or clipped shadow would not be.
    int bottom = picture.height() - 1;
    // Alpha 200 separates the capsule from its fainter shadow; scanning upwards skips the shadow
    // first.
    while (bottom > 0 && qAlpha(picture.pixel(x, bottom)) < 200)
        --bottom;
    ASSERT_GT(bottom, 0);
    std::vector<int> alphas;
    for (int y = bottom + 1; y < picture.height(); ++y)
        alphas.push_back(qAlpha(picture.pixel(x, y)));
    // Also guards the fixed indexes used next.
    ASSERT_GE(alphas.size(), 8u) << "room below the capsule for the blur";
    EXPECT_GT(alphas[1], alphas[6]) << "the shadow softens";
    EXPECT_GT(alphas[6], 0) << "the shadow reaches beyond its offset";
    EXPECT_LE(alphas.back(), 2) << "the shadow ends inside the banner";
    int top = 0;
    while (top < bottom && qAlpha(picture.pixel(x, top)) < 200)
        ++top;
    // The picture starts at the banner's own top edge, so the banner's offset is added to get a
    // canvas position.
    EXPECT_EQ(banner.geometry().top() + top, 20) << "the capsule stays 20 below the top edge";
    // Both end rows belong to the capsule, hence the + 1: rows 10 to 53 would make 44.
    EXPECT_EQ(bottom - top + 1, 44);
}

}  // namespace
}  // namespace mirel::workspace
