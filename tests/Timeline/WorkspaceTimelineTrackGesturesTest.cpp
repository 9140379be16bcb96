/*
 * Drives a shown track view with pointer, keyboard and accessibility input and checks what comes
 * of it. A gesture passes from the view to the model, and an edit goes on from there to the
 * fixture's committer as a pending mutation. Commits arrive some time after the gesture, so tests
 * wait for them through lastCommitted, or wait 50 ms before claiming that none came. Positions
 * come from at(), which turns a time into a point in the view; at zoom 1 a second is 150 pt wide.
 */
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include "Mirel/Timeline/Views/Tracks/WorkspaceTimelineClipNameEditor.h"
#include "Mirel/Timeline/Views/Tracks/WorkspaceTimelineClipView.h"
#include "Mirel/Timeline/Views/Tracks/WorkspaceTimelineInsertionLane.h"
#include "Mirel/Timeline/Views/Transport/WorkspaceTimelineTransportView.h"
#include "Mirel/Timeline/Views/WorkspaceTimelineTrackView.h"
#include "Mirel/Timeline/Views/WorkspaceTimelineView.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Motion.h"
#include "Timeline/TimelineTestFixture.h"
#include "Workspace/WorkspaceEventLoop.h"

namespace mirel::timeline::testing {
namespace {

using workspace::testing::waitUntil;
using Endpoint = scene::SceneCameraAnimationEndpoint;

TEST(WorkspaceTimelineClipLayoutTest, CompactClipsAndDetailsByWidth) {
    struct Case {
        double width;
        bool compact;
        double interaction, startOffset, endOffset;
    };
    // With handles of 28 pt, a clip of 20 pt gets a grab area of 2 × 28 = 56 and an inset of (56 -
    // 20) / 2 = 18 on each side. At 150 pt the handles are centred on the edges: -28 / 2 = -14 and
    // 150 - 14 = 136.
    const Case cases[] = {
        {20, true, 56, 0, 28},        // a compact clip: two handles tile a 56 pt grab area
        {27.9, true, 56, 0, 28},      //
        {28, false, 28, -14, 14},     // from 28 pt a handle sits on each edge
        {150, false, 150, -14, 136},  //
    };
    for (const Case& c : cases) {
        const auto layout = WorkspaceTimelineClipLayout::make(c.width, 28);
        EXPECT_EQ(layout.isCompact, c.compact) << c.width;
        EXPECT_DOUBLE_EQ(layout.interactionWidth, c.interaction) << c.width;
        EXPECT_DOUBLE_EQ(layout.startEndpointOffset, c.startOffset) << c.width;
        EXPECT_DOUBLE_EQ(layout.endEndpointOffset, c.endOffset) << c.width;
        // The body is centred in the grab area.
        EXPECT_DOUBLE_EQ(layout.sideInset, (c.interaction - std::max(c.width, 4.0)) / 2);
    }
    using Content = WorkspaceTimelineClipDetailsContent;
    // Both limits are inclusive: the duration appears at exactly 52 pt and the name joins it at
    // exactly 144 pt.
    EXPECT_EQ(workspaceTimelineClipDetailsContent(51.9), Content::none);
    EXPECT_EQ(workspaceTimelineClipDetailsContent(52), Content::duration);
    EXPECT_EQ(workspaceTimelineClipDetailsContent(143), Content::duration);
    EXPECT_EQ(workspaceTimelineClipDetailsContent(144), Content::nameAndDuration);
}

TEST(WorkspaceTimelineClipNameTest, InitialNamesReadLocalisedAndTypingKeepsTenCharacters) {
    for (const char* stored : {"Camera Animation", "Original Camera Animation", "原始镜头动画"})
        EXPECT_EQ(WorkspaceTimelineClipNamePresentation::displayedName(stored),
                  widgets::localized("workspace.timeline.initialAnimation"));
    // The match is case-sensitive: with a small "a" this is a name like any other and is shown as
    // stored.
    EXPECT_EQ(WorkspaceTimelineClipNamePresentation::displayedName("Camera animation"),
              "Camera animation");
    EXPECT_EQ(workspaceTimelineGraphemePrefix("ABCDEFGHIJKL", 10), "ABCDEFGHIJ");
    // Each of these is one character to the reader but four UTF-16 units, a thumb and a skin tone
    // of two units each. Cutting at ten units would split the third one; the prefix has to keep
    // ten whole ones, 40 units.
    const QString emoji = QString::fromUtf8("👍🏽").repeated(11);
    EXPECT_EQ(workspaceTimelineGraphemePrefix(emoji, 10),
              QString::fromUtf8("👍🏽").repeated(10));
}

// A 10 s project at 30 fps with one clip from 1 to 2 s, in an 800 × 180 track view at zoom 1.
class TrackGesturesTest : public TimelineModelFixture {
protected:
    TrackGesturesTest() : TimelineModelFixture(documentWithClips({{1, 2}})) {
        tracks.resize(800, 180);
        tracks.show();
    }
    // Returns a copy made under the lock, so the caller can look through it while the committer
    // may still be adding to the list.
    std::vector<WorkspaceTimelinePendingMutation> committed() {
        std::lock_guard lock(committer.mutex);
        return committer.committed;
    }
    // Waits until something has been committed and returns the latest entry, or nothing on a
    // timeout or when that entry is of another kind. An earlier commit ends the wait at once, so
    // this suits the first commit of a test.
    template <typename Mutation>
    std::optional<Mutation> lastCommitted() {
        if (!waitUntil([&] { return !committed().empty(); }))
            return std::nullopt;
        const std::vector<WorkspaceTimelinePendingMutation> all = committed();
        const auto* mutation = std::get_if<Mutation>(&all.back());
        return mutation ? std::optional(*mutation) : std::nullopt;
    }
    // Rounds to whole pixels. At 150 pt per second half a pixel is 1/300 s, well inside the
    // tolerance of one frame, 1/30 s, used for dragged times.
    QPoint at(double time, double y = kTrackY) {
        return QPointF(tracks.xForTime(time), y).toPoint();
    }
    static constexpr double kTrackY = WorkspaceTimelineTrackView::kAnimationTrackTop + 23;
    // The order of these two matters: the pointer is built on the view, so the view has to exist
    // first and go last.
    WorkspaceTimelineTrackView tracks{*model};
    PointerOnView pointer{tracks};
};

TEST_F(TrackGesturesTest, AClipDragStartsAtFourPoints) {
    const QPoint start = at(1.5);
    pointer.press(start);
    pointer.move(start + QPoint(3, 0));
    EXPECT_FALSE(model->clipDragPreview());
    pointer.move(start + QPoint(4, 0));
    ASSERT_TRUE(model->clipDragPreview());
    EXPECT_EQ(model->clipDragPreview()->kind, WorkspaceTimelineClipDragKind::move);
    // The timeline cancels the drag before release: nothing is committed.
    model->cancelActiveClipDrag();
    // Uncancelled, this release 30 pt from the press would have moved the clip by 30 / 150 = 0.2
    // s.
    pointer.release(start + QPoint(30, 0));
    QTest::qWait(50);
    EXPECT_TRUE(committed().empty());
}

TEST_F(TrackGesturesTest, AClipsShadowFallsBelowItsBody) {
    const QRectF body = tracks.clipRect("c0");
    ASSERT_FALSE(body.isEmpty());
    const QImage picture = tracks.grab().toImage();
    // The first rows under the body: darker under the clip than on the free track beside it.
    for (const int below : {0, 2}) {
        const int y = int(std::lround(body.bottom())) + below;
        const int underClip = picture.pixelColor(int(body.center().x()), y).value();
        // 5 s lies well past the clip's end at 2 s, so this samples the bare track in the same
        // row.
        const int besideClip = picture.pixelColor(int(tracks.xForTime(5)), y).value();
        // The margin asks for a difference of at least 4 levels out of 255, so that a rounding
        // difference does not pass for a shadow.
        EXPECT_LT(underClip + 3, besideClip) << below;
    }
}

// The playhead, the skimmer and a clip's endpoint handles are elements of their own for assistive
// technologies, over what the tracks draw for them.
TEST_F(TrackGesturesTest, PointersAndEndpointHandlesAreAccessibleElements) {
    auto* playhead = tracks.findChild<QWidget*>("workspace.timeline.playhead");
    auto* skimmer = tracks.findChild<QWidget*>("workspace.timeline.skimmer");
    ASSERT_NE(playhead, nullptr);
    ASSERT_NE(skimmer, nullptr);
    model->scrub(3);
    EXPECT_EQ(playhead->accessibleName(), widgets::localized("workspace.timeline.playhead"));
    EXPECT_EQ(playhead->accessibleDescription(), QStringLiteral("0:03.00"));
    EXPECT_NEAR(playhead->geometry().center().x(), tracks.xForTime(3), 1);
    // The element lies over the tracks, so it must let the mouse through; otherwise it would take
    // presses meant for what is drawn below it.
    EXPECT_TRUE(playhead->testAttribute(Qt::WA_TransparentForMouseEvents));
    // Asks whether the skimmer itself is hidden within the tracks, whatever the state of the
    // window.
    EXPECT_FALSE(skimmer->isVisibleTo(&tracks));
    model->presentSkimmer(4.5);
    EXPECT_TRUE(skimmer->isVisibleTo(&tracks));
    EXPECT_EQ(skimmer->accessibleDescription(), QStringLiteral("0:04.50"));
    model->clearSkimmer();
    EXPECT_FALSE(skimmer->isVisibleTo(&tracks));

    WorkspaceTimelineClipView* clip = tracks.clipView("c0");
    ASSERT_NE(clip, nullptr);
    auto* start = clip->findChild<QWidget*>("workspace.timeline.startEndpoint");
    auto* end = clip->findChild<QWidget*>("workspace.timeline.endEndpoint");
    ASSERT_NE(start, nullptr);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(start->accessibleName(), widgets::localized("workspace.timeline.startEndpoint"));
    EXPECT_EQ(end->accessibleName(), widgets::localized("workspace.timeline.endEndpoint"));
    // Over the clip's two ends.
    EXPECT_NEAR(clip->mapTo(&tracks, start->geometry().center()).x(), tracks.xForTime(1), 2);
    EXPECT_NEAR(clip->mapTo(&tracks, end->geometry().center()).x(), tracks.xForTime(2), 2);
}

// Hover and selection change the clip's look over 0.1 s, ease-out; at once under reduced motion.
class ClipLookMotionTest : public TrackGesturesTest, public ::testing::WithParamInterface<bool> {
protected:
    // The parameter is the reduced-motion switch. The base fixture has already built and shown the
    // tracks when this body runs, so the setting covers the changes made in the test, not the
    // setup.
    ClipLookMotionTest() { widgets::Motion::setReducedOverride(GetParam()); }
    ~ClipLookMotionTest() override { widgets::Motion::setReducedOverride(true); }
};

TEST_P(ClipLookMotionTest, HoverAndSelectionEaseInOrChangeAtOnce) {
    WorkspaceTimelineClipView* clip = tracks.clipView("c0");
    ASSERT_NE(clip, nullptr);
    // Has to be called straight after a change. With full motion it first demands that the end
    // state is not there yet, then waits for it; a turn of the event loop in between could let the
    // animation finish and fail the first check. Under reduced motion the end state must be there
    // already.
    const auto reaches = [&](double fill, double markers) {
        const auto there = [&] {
            return clip->presentedFillOpacity() == fill &&
                   clip->presentedMarkerOpacity() == markers &&
                   clip->surfaceTransitionProgress() == 1;
        };
        if (GetParam())
            return there();
        return !there() && waitUntil(there);
    };
    EXPECT_DOUBLE_EQ(clip->presentedFillOpacity(), 0.94);
    // Two moves: a move to where the pointer already is reports nothing.
    pointer.move(at(1.4));
    pointer.move(at(1.5));
    ASSERT_TRUE(clip->isBodyHovered());
    EXPECT_TRUE(reaches(0.98, 1));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(clip, &leave);
    EXPECT_TRUE(reaches(0.94, 0));
    // The pointer has left by now, so the brighter fill and the markers come from the selection
    // alone.
    model->selectClip("c0");
    ASSERT_EQ(model->focusedClipID(), "c0");
    EXPECT_TRUE(reaches(0.98, 1));
}

INSTANTIATE_TEST_SUITE_P(Motion, ClipLookMotionTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Reduced" : "Full"; });

TEST_F(TrackGesturesTest, ACompactClipIsTwoEndpointHandles) {
    model->setZoom(20.0 / 150);  // the 1 s clip is 20 pt wide
    WorkspaceTimelineClipView* clip = tracks.clipView("c0");
    ASSERT_NE(clip, nullptr);
    EXPECT_TRUE(clip->layout().isCompact);
    EXPECT_EQ(clip->width(), 56);
    // The 56 pt grab area holds two handles of 28 pt, so their middles lie 14 pt to either side of
    // the centre.
    const QPoint left = clip->geometry().center() - QPoint(14, 0);
    const QPoint right = clip->geometry().center() + QPoint(14, 0);
    pointer.click(left);
    EXPECT_TRUE(model->isSelectedEndpoint(Endpoint::start, "c0"));
    pointer.click(right);
    EXPECT_TRUE(model->isSelectedEndpoint(Endpoint::end, "c0"));
    // A compact clip has no body to grab: a drag from its right half resizes the end instead of
    // moving the clip.
    pointer.press(right);
    pointer.move(right + QPoint(10, 0));
    ASSERT_TRUE(model->clipDragPreview());
    EXPECT_EQ(model->clipDragPreview()->kind, WorkspaceTimelineClipDragKind::resizeEnd);
    pointer.release(right + QPoint(10, 0));
    const auto resize = lastCommitted<PendingMutation::Resize>();
    ASSERT_TRUE(resize);
    // At 20 pt per second, 10 pt are 0.5 s, so the end goes from 2 s to 2.5 s, give or take a
    // frame.
    EXPECT_NEAR(resize->endTime, 2 + 10 / 20.0, 1.0 / 30);
}

TEST_F(TrackGesturesTest, RenamingOpensFrom144PointsAndCommitsOnReturnOrAClickElsewhere) {
    // Makes the 1 s clip 143 pt wide, one short of the width at which its name is shown and can be
    // edited.
    model->setZoom(143.0 / 150);
    pointer.doubleClick(at(1.5));
    EXPECT_EQ(tracks.nameEditor(), nullptr);

    scene::SceneDocument document = documentWithClips({{1, 2}});
    auto clip = scene::SceneCameraAnimationProjection::clips(document).front();
    // A stored initial name, so that the editor's text can be told apart from the stored one.
    clip.name = "Camera Animation";
    setDocument(scene::SceneCameraAnimationProjection::upserting(clip, document));
    model->setZoom(144.0 / 150);
    pointer.doubleClick(at(1.5));
    QLineEdit* editor = tracks.nameEditor();
    ASSERT_NE(editor, nullptr);
    // The editor opens on the displayed name; Escape restores it and commits nothing.
    EXPECT_EQ(editor->text(), widgets::localized("workspace.timeline.initialAnimation"));
    editor->setText("Intro");
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_EQ(tracks.nameEditor(), nullptr);
    // Only spaces: closes and keeps the stored name.
    tracks.beginRename("c0");
    tracks.nameEditor()->setText("   ");
    QTest::keyClick(tracks.nameEditor(), Qt::Key_Return);
    // One wait covers both attempts above, the Escape and the blank name.
    QTest::qWait(50);
    EXPECT_TRUE(committed().empty());

    // A click on the ruler commits the typed name, trimmed.
    tracks.beginRename("c0");
    tracks.nameEditor()->setText("  Intro ");
    pointer.click(QPoint(400, 10));
    EXPECT_EQ(tracks.nameEditor(), nullptr);
    const auto rename = lastCommitted<PendingMutation::Rename>();
    ASSERT_TRUE(rename);
    EXPECT_EQ(rename->name, "Intro");
}

TEST_F(TrackGesturesTest, TheContextMenuDeletesTheClip) {
    WorkspaceTimelineClipView* clip = tracks.clipView("c0");
    ASSERT_NE(clip, nullptr);
    QAction* remove =
        clip->contextMenu()->findChild<QAction*>("workspace.timeline.deleteAnimation");
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(remove->text(), widgets::localized("workspace.timeline.deleteAnimation"));
    // Triggers the action directly; opening the menu would start an event loop of its own and hold
    // up the test.
    remove->trigger();
    const auto removed = lastCommitted<PendingMutation::Remove>();
    ASSERT_TRUE(removed);
    EXPECT_EQ(removed->clipID, "c0");
}

TEST_F(TrackGesturesTest, TheLaneShowsAGhostAndTellsAClickFromADrag) {
    WorkspaceTimelineInsertionLane& lane = tracks.insertionLane();
    pointer.move(at(5));
    ASSERT_TRUE(lane.hoverCandidate());
    // Hovering over free track proposes a clip of 1 s from the pointer's time, 5 s to 6 s here.
    EXPECT_NEAR(lane.hoverCandidate()->startTime, 5, 1e-9);
    EXPECT_NEAR(lane.hoverCandidate()->endTime, 6, 1e-9);
    EXPECT_NEAR(*model->skimmerTime(), 5, 1e-9);
    EXPECT_FALSE(lane.showsEmptyHint());

    // A press that moves 3 pt is a click: a creation at the press's time, no end. A document that
    // moved on before the release takes it as it is then: the commit places the clip on it.
    const std::int64_t revision = model->document().revision;
    pointer.press(at(5));
    pointer.move(at(5) + QPoint(3, 0));
    scene::SceneDocument moved = store.document();
    // The revision goes up between press and release. The mutation is expected to carry the raised
    // one, which shows that it is read at the release and not kept from the press.
    moved.revision += 1;
    store.setDocument(moved);
    pointer.release(at(5) + QPoint(3, 0));
    auto create = lastCommitted<PendingMutation::Create>();
    ASSERT_TRUE(create);
    EXPECT_NEAR(create->startTime, 5, 1e-9);
    EXPECT_FALSE(create->endTime);
    EXPECT_EQ(create->expectedRevision, revision + 1);
}

TEST_F(TrackGesturesTest, ADragOfFourPointsProposesARange) {
    pointer.press(at(5));
    // 2.5 s are 375 pt at this zoom, far over the 4 pt that make a drag. The point lies past the
    // right edge of the 800 pt view, and the range still follows it.
    pointer.move(at(7.5));
    ASSERT_TRUE(tracks.insertionLane().dragCandidate());
    EXPECT_TRUE(tracks.insertionLane().isCreating());
    pointer.release(at(7.5));
    const auto create = lastCommitted<PendingMutation::Create>();
    ASSERT_TRUE(create);
    EXPECT_NEAR(create->startTime, 5, 1e-9);
    ASSERT_TRUE(create->endTime);
    EXPECT_NEAR(*create->endTime, 7.5, 1.0 / 30);
}

TEST_F(TrackGesturesTest, AnEmptyTrackHintAndTheAccessibleAddAction) {
    setDocument(documentWithClips({}));
    WorkspaceTimelineInsertionLane& lane = tracks.insertionLane();
    EXPECT_TRUE(lane.showsEmptyHint());
    WorkspaceTimelineInsertionLane::State state;
    // The hint needs a track at least 32 pt high: it is gone at 31 and back at 32 with nothing
    // else changed.
    state.trackHeight = 31;
    lane.setState(state);
    EXPECT_FALSE(lane.showsEmptyHint());
    state.trackHeight = 32;
    lane.setState(state);
    EXPECT_TRUE(lane.showsEmptyHint());

    // The accessible action has no pointer position to go by; it creates the clip at the playhead,
    // so that is moved to 3 s first.
    model->scrub(3);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&lane);
    ASSERT_NE(accessible, nullptr);
    ASSERT_NE(accessible->actionInterface(), nullptr);
    const QString add = widgets::localized("workspace.timeline.addAnimation");
    EXPECT_TRUE(accessible->actionInterface()->actionNames().contains(add));
    accessible->actionInterface()->doAction(add);
    const auto create = lastCommitted<PendingMutation::Create>();
    ASSERT_TRUE(create);
    EXPECT_NEAR(create->startTime, 3, 1e-9);
}

TEST_F(TrackGesturesTest, ATapOnTheBackgroundClearsTheSelectionAndUnsupportedDataStillScrubs) {
    model->selectClip("c0");
    ASSERT_TRUE(model->focusedClipID());
    pointer.click(QPoint(400, 170));  // below the animation track
    EXPECT_FALSE(model->focusedClipID());
    EXPECT_FALSE(model->selection());

    scene::SceneDocument unsupported = documentWithClips({{1, 2}});
    // A track that is an empty JSON object, which the model reports as unsupported data.
    unsupported.animationTracks = {scene::JSONValue(scene::JSONObject{})};
    setDocument(unsupported);
    ASSERT_TRUE(model->hasUnsupportedAnimationData());
    EXPECT_TRUE(tracks.findChild<QLabel*>("workspace.timeline.unsupportedHint")->isVisible());
    // Passes whether the clip's view has been removed or merely hidden.
    EXPECT_FALSE(tracks.clipView("c0") && tracks.clipView("c0")->isVisible());
    pointer.click(at(4, 10));
    EXPECT_NEAR(model->currentTime(), 4, 1e-9);
}

// A ruler press while an edit is being saved is kept and applied once the edit is saved; the last
// time the pointer asked for wins.
TEST_F(TrackGesturesTest, ARulerPressWhileAnEditIsSavedScrubsOnceItIsSaved) {
    // Holds the commit back so that the edit stays pending throughout the press, move and release
    // below.
    committer.hold();
    model->addAnimation(5);
    ASSERT_TRUE(model->hasPendingTimelineMutation());
    pointer.press(at(3, 10));
    pointer.move(at(4, 10));
    pointer.release(at(4, 10));
    // The ruler gesture is over, but the playhead has not moved while the edit is pending.
    EXPECT_NEAR(model->currentTime(), 0, 1e-9);
    committer.letGo();
    EXPECT_TRUE(waitUntil([&] { return !model->hasPendingTimelineMutation(); }));
    // 4 s, where the pointer ended, and not the 3 s of the press.
    EXPECT_NEAR(model->currentTime(), 4, 1e-9);
}

TEST_F(TrackGesturesTest, TheDurationHandleAutoscrollsNearTheEdgeItMovesTowards) {
    // The arguments are the pointer's x in the view and its distance from where the drag began,
    // here at 770.
    tracks.updateDurationDrag(770, 0);
    tracks.updateDurationDrag(784, 14);  // moving right, 16 pt from the trailing edge
    // The speed grows with the square of the depth into a 32 pt zone at the edge: (16 / 32)² × 720
    // = 180 pt per second, and the full 720 at the edge itself.
    EXPECT_NEAR(tracks.durationDragAutoscrollVelocity(), 180, 1e-9);
    tracks.updateDurationDrag(800, 30);
    EXPECT_NEAR(tracks.durationDragAutoscrollVelocity(), 720, 1e-9);
    const double before = tracks.scrollOffset();
    const double previewBefore = *tracks.durationPreview();
    // Runs one autoscroll step by hand: 0.016 s at 720 pt per second scroll by 11.52 pt.
    tracks.autoscrollDurationDrag();
    EXPECT_NEAR(tracks.scrollOffset(), before + 720 * 0.016, 1e-6);
    // The previewed duration follows the instant under the unmoved pointer.
    EXPECT_GT(*tracks.durationPreview(), previewBefore);
    tracks.updateDurationDrag(790, 20);  // back towards the leading edge
    // 790 is still inside the trailing zone, but the pointer came from 800. Moving away from an
    // edge stops the scrolling, so the direction counts as well as the place.
    EXPECT_EQ(tracks.durationDragAutoscrollVelocity(), 0);
    tracks.updateDurationDrag(10, -760);
    // At x = 10 the pointer is 32 - 10 = 22 pt deep in the leading zone, which gives about -340 pt
    // per second; the sign scrolls back.
    EXPECT_NEAR(tracks.durationDragAutoscrollVelocity(), -720 * (22.0 / 32) * (22.0 / 32), 1e-9);
}

TEST_F(TrackGesturesTest, ThePanelsEscapeAndAdjustActions) {
    // A second view on the fixture's model, so what the panel does shows in the model's current
    // time.
    WorkspaceTimelineView panel(*model);
    panel.resize(1000, 242);
    panel.show();
    panel.transport().setTrackPickerPresented(true);
    ASSERT_TRUE(panel.transport().isTrackPickerPresented());
    panel.setFocus();
    QTest::keyClick(&panel, Qt::Key_Escape);
    EXPECT_FALSE(panel.transport().isTrackPickerPresented());

    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&panel);
    ASSERT_NE(accessible->actionInterface(), nullptr);
    accessible->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
    // One increase is one frame, 1/30 s in this 30 fps project, and the decrease below takes it
    // back to the start.
    EXPECT_NEAR(model->currentTime(), 1.0 / 30, 1e-9);
    accessible->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
    EXPECT_NEAR(model->currentTime(), 0, 1e-9);
}

}  // namespace
}  // namespace mirel::timeline::testing
