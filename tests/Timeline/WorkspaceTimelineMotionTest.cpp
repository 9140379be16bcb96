/*
 * Checks the timeline's animations twice over where it matters: the end state at once under
 * reduced motion, then the eased run with motion switched on. Motion is a global switch, so a test
 * runs its reduced part first and declares MotionOn where the animated part begins. Animations
 * advance in the event loop. A value read straight after a change therefore shows the start of the
 * run, and waitUntil turns the loop until the end state is there. The last test compares pixels
 * instead, holding a clip drawn from the cache against one drawn directly.
 */
#include <QEasingCurve>
#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QImage>
#include <QPainter>
#include <QTest>

#include "Mirel/Timeline/Views/Presets/WorkspaceTimelineMotionPresetCard.h"
#include "Mirel/Timeline/Views/Tracks/WorkspaceTimelineClipView.h"
#include "Mirel/Timeline/Views/Tracks/WorkspaceTimelineInsertionLane.h"
#include "Mirel/Timeline/Views/Tracks/WorkspaceTimelineTrackComponents.h"
#include "Mirel/Timeline/Views/Transport/WorkspaceTimelineTransportButtons.h"
#include "Mirel/Timeline/Views/WorkspaceTimelineMotion.h"
#include "Mirel/Timeline/Views/WorkspaceTimelineTrackView.h"
#include "Mirel/Widgets/Motion.h"
#include "Timeline/TimelineTestFixture.h"
#include "Workspace/WorkspaceEventLoop.h"

namespace mirel::timeline::testing {
namespace {

using workspace::testing::waitUntil;

// Animations on for one test; the suite runs with reduced motion otherwise.
class MotionOn {
public:
    MotionOn() { widgets::Motion::setReducedOverride(false); }
    // Puts back reduced motion, not whatever was set before, so an inner MotionOn would switch
    // animations off for the rest of an outer one.
    ~MotionOn() { widgets::Motion::setReducedOverride(true); }
};

// Sends the event straight to the widget, so no real cursor is needed. sendEvent delivers before
// it returns, which lets a caller read the hover state on the next line.
void hover(QWidget& widget, bool enter) {
    if (enter) {
        QEnterEvent event(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QCoreApplication::sendEvent(&widget, &event);
    } else {
        QEvent event(QEvent::Leave);
        QCoreApplication::sendEvent(&widget, &event);
    }
}

TEST(TimelineMotionTest, CurvesRunFromZeroToOneAndTheSpringSettlesWithinItsResponse) {
    for (TimelineMotion motion : {TimelineMotion::interaction(), TimelineMotion::quickState(),
                                  TimelineMotion::trackReveal(), TimelineMotion::spring()}) {
        const QEasingCurve curve = motion.easingCurve();
        EXPECT_NEAR(curve.valueForProgress(0), 0, 1e-9);
        EXPECT_NEAR(curve.valueForProgress(1), 1, 1e-9);
        // Twenty samples 0.05 apart may not fall. Together with the end at 1, this also rules out
        // an overshoot: a sample above 1 would have to come down again.
        double last = 0;
        for (int step = 1; step <= 20; ++step) {
            const double value = curve.valueForProgress(step / 20.0);
            EXPECT_GE(value, last - 1e-9) << step;
            last = value;
        }
    }
    // A critically damped spring of 0.3 s response is about 98.6% there after 0.3 s.
    EXPECT_NEAR(TimelineMotion::spring().easingCurve().valueForProgress(0.3 / 0.5), 0.986, 0.005);
}

TEST(TimelineMotionTest, AnimatedValuesEaseToTheirTargetOrJumpUnderReducedMotion) {
    TimelineAnimatedValue reduced(0, TimelineMotion::interaction());
    reduced.animateTo(1);
    EXPECT_EQ(reduced.value(), 1);
    EXPECT_FALSE(reduced.isRunning());

    MotionOn on;
    TimelineAnimatedValue eased(0, TimelineMotion::quickState());
    eased.animateTo(1);
    EXPECT_TRUE(eased.isRunning());
    // The event loop has not turned since animateTo, so the run cannot have finished yet.
    EXPECT_LT(eased.value(), 1);
    ASSERT_TRUE(waitUntil([&] { return !eased.isRunning(); }));
    // An exact comparison: the run has to land on its target, not merely come close.
    EXPECT_EQ(eased.value(), 1);
}

TEST(TimelineMotionTest, PanelsEnterAndLeaveThroughATransitionThatEndsWithTheLivePanel) {
    QWidget host;
    host.resize(400, 300);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    // The host owns the panel, yet the test may delete it later: a deleted child leaves its
    // parent's list, so it is not destroyed twice.
    auto* panel = new QWidget(&host);
    panel->setGeometry(20, 20, 200, 120);
    panel->hide();

    // Reduced motion: the panel shows at once.
    TimelinePanelTransition::present(panel, TimelinePanelTransition::kTopLeading, 0.96);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(TimelinePanelTransition::running(panel), nullptr);
    panel->hide();

    MotionOn on;
    // The live panel shows at once (it has the keys from the start) but is drawn by the picture,
    // unseen under a veil, until the entrance ends.
    TimelinePanelTransition::present(panel, TimelinePanelTransition::kBottomLeading, 0.97);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_NE(panel->graphicsEffect(), nullptr);
    EXPECT_NE(TimelinePanelTransition::running(panel), nullptr);
    // The transition is a child of the host and goes away when it ends, so an empty search means
    // the entrance is over.
    EXPECT_TRUE(waitUntil([&] { return host.findChildren<TimelinePanelTransition*>().isEmpty(); }));
    EXPECT_TRUE(panel->isVisible());
    // With the effect gone the live panel is drawn directly again.
    EXPECT_EQ(panel->graphicsEffect(), nullptr);

    // The exit plays over a picture; the panel itself hides (or goes) at once.
    TimelinePanelTransition::dismiss(panel, TimelinePanelTransition::kBottomLeading, 0.97);
    // Deleting the panel in mid-exit shows that the transition does not need it: the one
    // transition still under the host plays to its end.
    delete panel;
    EXPECT_EQ(host.findChildren<TimelinePanelTransition*>().size(), 1);
    EXPECT_TRUE(waitUntil([&] { return host.findChildren<TimelinePanelTransition*>().isEmpty(); }));
}

TEST(TimelineMotionTest, APresetCardLightsUpOnHoverOnlyWhenAvailable) {
    CameraMotionPresetSummary preset;
    preset.id = "p1";
    preset.motionDuration = 2;
    preset.insertionDuration = 2.3;
    WorkspaceTimelineMotionPresetCard card(preset);
    // A default availability counts as available, since the card lights up below.
    card.setAvailability({});
    card.show();

    MotionOn on;
    hover(card, true);
    EXPECT_LT(card.hoverProgress(), 1);
    ASSERT_TRUE(waitUntil([&] { return card.hoverProgress() == 1; }));
    hover(card, false);
    ASSERT_TRUE(waitUntil([&] { return card.hoverProgress() == 0; }));

    WorkspaceMotionPresetInsertionAvailability busy;
    busy.kind = WorkspaceMotionPresetInsertionAvailability::Kind::timelineBusy;
    card.setAvailability(busy);
    hover(card, true);
    // There is no state to wait for when nothing should happen, so the loop turns for a fixed 250
    // ms, in which a wrongly started hover would show.
    workspace::testing::spin(std::chrono::milliseconds(250));
    EXPECT_EQ(card.hoverProgress(), 0);
}

// A project of 10 s with one clip, for the play button and the track view.
class TimelineMotionViewTest : public TimelineModelFixture {
protected:
    TimelineMotionViewTest() : TimelineModelFixture(documentWithClips({{1, 2}})) {}
};

TEST_F(TimelineMotionViewTest, ThePlayButtonCrossFadesToPauseAndTheAnimationTrackSlidesAway) {
    TimelinePlaybackButton button(*model);
    WorkspaceTimelineTrackView tracks(*model);
    tracks.resize(800, 180);
    tracks.show();

    // The opacity the track's insertion lane is drawn with.
    const auto laneOpacity = [&] {
        const auto* fade =
            qobject_cast<QGraphicsOpacityEffect*>(tracks.insertionLane().graphicsEffect());
        // A missing effect reads as opacity 1, so this alone cannot tell a lane drawn directly
        // from one with an opaque effect; the end of the test checks the effect itself.
        return fade ? fade->opacity() : 1.0;
    };

    // Reduced motion: end states at once.
    tracks.setShowsAnimationTrack(false);
    EXPECT_EQ(tracks.animationTrackReveal(), 0);
    tracks.setShowsAnimationTrack(true);
    EXPECT_EQ(tracks.animationTrackReveal(), 1);
    EXPECT_EQ(laneOpacity(), 1);

    MotionOn on;
    model->play();
    ASSERT_TRUE(model->isPlaying());
    // The button's progress is read after an explicit refresh(), which hands it the model's new
    // playing state.
    button.refresh();
    EXPECT_LT(button.playingProgress(), 1);
    EXPECT_TRUE(waitUntil([&] { return button.playingProgress() == 1; }));
    model->pause();
    button.refresh();
    EXPECT_TRUE(waitUntil([&] { return button.playingProgress() == 0; }));

    tracks.setShowsAnimationTrack(false);
    EXPECT_GT(tracks.animationTrackReveal(), 0);
    // On its way out the track and its clips fade by as much as they have slid.
    ASSERT_TRUE(waitUntil([&] {
        // Halfway values are needed for the comparison that follows: at 0 or 1, an opacity that
        // jumped instead of fading could match by chance.
        const double reveal = tracks.animationTrackReveal();
        return reveal > 0.1 && reveal < 0.9;
    }));
    // Both values are read without a turn of the event loop between them, so they belong to the
    // same frame.
    EXPECT_NEAR(laneOpacity(), tracks.animationTrackReveal(), 1e-9);
    WorkspaceTimelineClipView* clip = tracks.clipView("c0");
    ASSERT_NE(clip, nullptr);
    EXPECT_NE(clip->graphicsEffect(), nullptr);
    EXPECT_TRUE(waitUntil([&] { return tracks.animationTrackReveal() == 0; }));
    // Back in, it ends fully opaque and drawn directly again.
    tracks.setShowsAnimationTrack(true);
    ASSERT_TRUE(waitUntil([&] { return tracks.animationTrackReveal() == 1; }));
    EXPECT_EQ(laneOpacity(), 1);
    EXPECT_EQ(tracks.insertionLane().graphicsEffect(), nullptr);
    EXPECT_EQ(tracks.clipView("c0")->graphicsEffect(), nullptr);
}

TEST(TimelineClipSurfaceTest, TheCachedClipMatchesTheClipDrawnDirectly) {
    // The image leaves at least 30 pixels free on every side of this rect, so what is drawn
    // outside the clip's bounds is compared as well.
    const QRectF rect(40, 30, 96, 46);
    for (const WorkspaceTimelineClipSurface& surface :
         {WorkspaceTimelineClipSurface{1, false, false, false, std::nullopt},
          WorkspaceTimelineClipSurface{0.8, true, true, true,
                                       scene::SceneCameraAnimationEasingPreset::easeInOut}}) {
        QImage direct(200, 120, QImage::Format_ARGB32_Premultiplied);
        direct.fill(Qt::black);
        QImage cached = direct;
        {
            // The inner scope ends the painter before the pixels are read.
            QPainter painter(&direct);
            surface.paintShape(painter, rect);
        }
        // Twice: the second draw comes from the cache.
        for (int round = 0; round < 2; ++round) {
            // Cleared for each round; otherwise translucent parts would build up over the first
            // draw. The comparison below thus sees the second round alone.
            cached.fill(Qt::black);
            QPainter painter(&cached);
            surface.paint(painter, rect);
        }
        // The largest difference in any colour channel of any pixel. Alpha is left out because
        // both images start opaque black.
        int worst = 0;
        for (int y = 0; y < direct.height(); ++y)
            for (int x = 0; x < direct.width(); ++x) {
                const QRgb a = direct.pixel(x, y);
                const QRgb b = cached.pixel(x, y);
                worst = std::max({worst, std::abs(qRed(a) - qRed(b)),
                                  std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
            }
        EXPECT_LE(worst, 2) << surface.isHovered;
    }
}

}  // namespace
}  // namespace mirel::timeline::testing
