#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>
#include <cmath>

#include "Mirel/Timeline/Model/WorkspaceTimelineVideoTrimTrack.h"
#include "Mirel/Timeline/Views/Tracks/WorkspaceTimelineDurationBar.h"
#include "Mirel/Timeline/Views/Tracks/WorkspaceTimelineVideoTrimBar.h"
#include "Mirel/Timeline/Views/Tracks/WorkspaceTimelineVideoTrimStatusView.h"
#include "Mirel/Timeline/Views/WorkspaceTimelineTrackView.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Motion.h"
#include "Mirel/Workspace/Audio/WorkspaceTimelineAudioWaveformCache.h"
#include "Timeline/TimelineTestFixture.h"
#include "Workspace/WorkspaceEventLoop.h"

namespace mirel::timeline::testing {
namespace {

namespace Rail = WorkspaceTimelineVideoTrimRail;
using Handle = WorkspaceTimelineVideoTrimHandle;
using Command = WorkspaceTimelineVideoTrimCommandKind;
using scene::SceneVideoTrimRange;
constexpr double kGrid = 1.0 / 600.0;

TEST(VideoTrimRailTest, SnappingSteppingAndHandlePicking) {
    struct Snap {
        double time, rate, expected;
    };
    for (const Snap& c : {Snap{1.26, 30, 38.0 / 30}, Snap{0, 30, 0}, Snap{10, 30, 10},
                          Snap{11, 30, 10}, Snap{-1, 30, 0}, Snap{1.001, 500, 1.0},
                          Snap{2.4, 0.5, 2.0}, Snap{1.02, std::nan(""), 31.0 / 30}}) {
        EXPECT_NEAR(Rail::snappedTime(c.time, 10, c.rate), c.expected, 1e-12) << c.time;
    }
    EXPECT_DOUBLE_EQ(Rail::stepRate(500), 240);
    EXPECT_DOUBLE_EQ(Rail::stepRate(0.5), 1);
    EXPECT_DOUBLE_EQ(Rail::stepRate(std::nan("")), 30);

    EXPECT_DOUBLE_EQ(Rail::handleCentre(0, 400), 14);
    EXPECT_DOUBLE_EQ(Rail::handleCentre(0, 20), 10);
    EXPECT_EQ(Rail::nearestHandle(50, 40, 58, 400), Handle::sourceEnd);
    EXPECT_EQ(Rail::nearestHandle(49, 40, 58, 400), Handle::sourceStart);  // a tie
    EXPECT_EQ(Rail::nearestHandle(200, 40, 58, 400), std::nullopt);

    // Boundaries never cross: at least 1/600 s stays between them.
    const SceneVideoTrimRange origin{2, 5};
    EXPECT_NEAR(Rail::moved(origin, Handle::sourceStart, 8, 10).sourceStartSeconds, 5 - kGrid,
                1e-12);
    EXPECT_NEAR(Rail::moved(origin, Handle::sourceEnd, 0, 10).sourceEndSeconds, 2 + kGrid, 1e-12);
}

// The device editing port over one screen video, recording what the track asks.
class FakeScreenVideo final : public WorkspaceTimelineScreenVideoEditing {
public:
    FakeScreenVideo() {
        video.instanceID = "device_1";
        video.expectedDeviceID = "phone";
        video.screenSlotID = "screen";
        video.mediaAssetID = "asset_1";
        video.playback.loops = false;
    }
    std::optional<WorkspaceTimelineScreenVideoSource> selectedScreenVideoSource() const override {
        return present ? std::optional(video) : std::nullopt;
    }
    void inspectScreenVideo(
        const WorkspaceTimelineScreenVideoSource& source,
        std::function<void(support::Outcome<scene::InspectSceneDeviceScreenVideoResult>)> done)
        override {
        pending.push_back({source.identity(), std::move(done)});
    }
    void answer(std::size_t index, double duration, bool audio = true) {
        scene::InspectSceneDeviceScreenVideoResult result;
        result.sourceDurationSeconds = duration;
        result.hasAudioTrack = audio;
        pending.at(index).second(
            support::Outcome<scene::InspectSceneDeviceScreenVideoResult>::success(result));
    }
    void previewScreenVideoTrim(const std::optional<SceneVideoTrimRange>& trim,
                                const WorkspaceTimelineScreenVideoSource&) override {
        previews.push_back(trim);
    }
    void commitScreenVideoTrim(const std::optional<SceneVideoTrimRange>& trim,
                               const WorkspaceTimelineScreenVideoSource&,
                               std::function<void(bool)> completion) override {
        commits.push_back(trim);
        video.trim = trim;
        completion(true);
    }
    void clearScreenVideoTrimPreview(const std::string&, const std::string&) override { ++clears; }
    void previewScreenVideoAudioVolume(double, const WorkspaceTimelineScreenVideoSource&) override {
    }
    void commitScreenVideoAudioVolume(double volume, const WorkspaceTimelineScreenVideoSource&,
                                      std::function<void(bool)> completion) override {
        video.audioVolume = volume;
        completion(true);
    }
    std::optional<scene::SceneBackgroundAssetRecord> screenAssetRecord(
        const std::string& mediaAssetID) const override {
        if (record && record->id == mediaAssetID)
            return record;
        return std::nullopt;
    }
    bool isMutating() const override { return mutating; }
    void observeScreenVideo(const QObject*, std::function<void()> onChange) override {
        notify = std::move(onChange);
    }

    WorkspaceTimelineScreenVideoSource video;
    bool present = true;
    bool mutating = false;
    std::optional<scene::SceneBackgroundAssetRecord> record;
    std::vector<std::pair<
        std::string,
        std::function<void(support::Outcome<scene::InspectSceneDeviceScreenVideoResult>)>>>
        pending;
    std::vector<std::optional<SceneVideoTrimRange>> previews;
    std::vector<std::optional<SceneVideoTrimRange>> commits;
    int clears = 0;
    std::function<void()> notify;
};

class VideoTrimTrackTest : public TimelineModelFixture {
protected:
    VideoTrimTrackTest() : TimelineModelFixture(documentWithClips({}, 20, 30)) {
        track = std::make_unique<WorkspaceTimelineVideoTrimTrack>(*model, device);
        device.answer(0, 10);
        track->setSelected(true);
    }
    FakeScreenVideo device;
    std::unique_ptr<WorkspaceTimelineVideoTrimTrack> track;
};

TEST_F(VideoTrimTrackTest, OffersTheTrimsThatFitThePlayhead) {
    model->scrub(4);
    auto offered = track->availability();
    EXPECT_TRUE(offered.canDiscardBeforePlayhead);
    EXPECT_TRUE(offered.canDiscardAfterPlayhead);
    EXPECT_FALSE(offered.canRestoreFullVideo);
    EXPECT_FALSE(offered.isTrimmed);

    // Past the end of a video that does not loop: nothing to discard.
    model->scrub(12);
    offered = track->availability();
    EXPECT_FALSE(offered.canDiscardBeforePlayhead);
    EXPECT_FALSE(offered.canDiscardAfterPlayhead);

    // While a device change saves only the trimmed state is reported.
    device.video.trim = SceneVideoTrimRange{1, 9};
    device.mutating = true;
    model->scrub(4);
    offered = track->availability();
    EXPECT_TRUE(offered.isTrimmed);
    EXPECT_FALSE(offered.canRestoreFullVideo);
    EXPECT_FALSE(offered.canDiscardAfterPlayhead);
}

TEST_F(VideoTrimTrackTest, CommandsSaveTheRangeAndMoveThePlayhead) {
    model->scrub(4);
    track->applyCommand(Command::discardBeforePlayhead);
    ASSERT_EQ(device.commits.size(), 1u);
    EXPECT_EQ(device.commits[0], (SceneVideoTrimRange{4, 10}));
    EXPECT_NEAR(model->currentTime(), 0, 1e-9);  // the first frame of the new range

    model->scrub(2);  // source time 4 + 2 = 6
    track->applyCommand(Command::discardAfterPlayhead);
    ASSERT_EQ(device.commits.size(), 2u);
    EXPECT_EQ(device.commits[1], (SceneVideoTrimRange{4, 6}));
    // The last frame of the new range, 1/600 s before its end, on the frame grid.
    EXPECT_NEAR(model->currentTime(), std::round((2 - kGrid) * 30) / 30, 1e-9);

    track->applyCommand(Command::restoreFullVideo);
    ASSERT_EQ(device.commits.size(), 3u);
    EXPECT_EQ(device.commits[2], std::nullopt);
    EXPECT_FALSE(track->availability().canRestoreFullVideo);

    // Not selected: commands are ignored.
    track->setSelected(false);
    track->applyCommand(Command::discardBeforePlayhead);
    EXPECT_EQ(device.commits.size(), 3u);
}

TEST_F(VideoTrimTrackTest, AWholeRangeIsSavedAsNoTrimAndABadOneNotAtAll) {
    track->commitTrim({0.0004, 10 - 0.0004}, Handle::sourceEnd);
    ASSERT_EQ(device.commits.size(), 1u);
    EXPECT_EQ(device.commits[0], std::nullopt);
    track->commitTrim({2, 12}, Handle::sourceEnd);  // past the source's end
    EXPECT_EQ(device.commits.size(), 1u);
}

TEST_F(VideoTrimTrackTest, ALateInspectionOfAnotherVideoIsDropped) {
    device.video.mediaAssetID = "asset_2";
    device.notify();
    ASSERT_EQ(device.pending.size(), 2u);
    EXPECT_FALSE(track->loadedDuration());
    device.answer(0, 10);  // the first video's answer arrives late
    EXPECT_FALSE(track->loadedDuration());
    device.answer(1, 86400);
    EXPECT_EQ(track->loadedDuration(), 86400);
    device.video.mediaAssetID = "asset_3";
    device.notify();
    device.answer(2, 86400.5);
    EXPECT_TRUE(track->durationFailed());
}

TEST(VideoTrimBarTest, ArrowKeysStepTheFocusedHandleByFrames) {
    std::vector<std::pair<SceneVideoTrimRange, Handle>> ended;
    WorkspaceTimelineVideoTrimBar::Callbacks callbacks;
    callbacks.onEnded = [&](const SceneVideoTrimRange& range, Handle handle) {
        ended.push_back({range, handle});
    };
    WorkspaceTimelineVideoTrimBar bar(std::move(callbacks));
    bar.resize(600, 46);
    bar.setState(10, {0, 9.9}, 30, true, true);
    bar.show();
    // A tap near the out point focuses it.
    QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(590, 20));
    ASSERT_EQ(bar.focusedHandle(), Handle::sourceEnd);
    QTest::keyClick(&bar, Qt::Key_Right, Qt::ShiftModifier);
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_DOUBLE_EQ(ended[0].first.sourceEndSeconds, 10);  // clamped to the source
    QTest::keyClick(&bar, Qt::Key_Left);
    EXPECT_NEAR(ended[1].first.sourceEndSeconds, 9.9 - 1.0 / 30, 1e-9);

    // A drag releases on the frame grid.
    bar.setState(10, {0, 9.9}, 30, true, true);
    QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(2, 20));
    QTest::mouseMove(&bar, QPoint(40, 20));
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(77, 20));
    ASSERT_EQ(ended.size(), 3u);
    EXPECT_EQ(ended[2].second, Handle::sourceStart);
    const double start = ended[2].first.sourceStartSeconds;
    EXPECT_NEAR(start * 30, std::round(start * 30), 1e-9);
}

// A bar 600 pt wide over a 10 s source: 60 pt per second.
class VideoTrimBarMotionTest : public ::testing::TestWithParam<bool> {
protected:
    VideoTrimBarMotionTest() {
        widgets::Motion::setReducedOverride(GetParam());
        WorkspaceTimelineVideoTrimBar::Callbacks callbacks;
        callbacks.onEnded = [this](const SceneVideoTrimRange& range, Handle) {
            ended.push_back(range);
            // The host previews what was released.
            bar->setState(10, range, 30, true, true);
        };
        bar = std::make_unique<WorkspaceTimelineVideoTrimBar>(std::move(callbacks));
        bar->resize(600, 46);
        bar->setState(10, {0, 10}, 30, true, true);
        bar->show();
    }
    ~VideoTrimBarMotionTest() override { widgets::Motion::setReducedOverride(std::nullopt); }
    bool reduced() const { return GetParam(); }

    std::vector<SceneVideoTrimRange> ended;
    std::unique_ptr<WorkspaceTimelineVideoTrimBar> bar;
};

TEST_P(VideoTrimBarMotionTest, AReleasedInPointSpringsBackToTheRailsLeftEdge) {
    QTest::mousePress(bar.get(), Qt::LeftButton, {}, QPoint(2, 20));
    QTest::mouseMove(bar.get(), QPoint(62, 20));
    // While dragging, the selection's left edge follows the pointer by one second.
    ASSERT_TRUE(bar->interaction());
    EXPECT_EQ(bar->interaction()->phase, WorkspaceTimelineVideoTrimInteractionPhase::dragging);
    EXPECT_NEAR(bar->displayedTimelineOffset(), 1, 1e-9);
    EXPECT_NEAR(bar->selectionRect().left(), 60, 1e-9);
    EXPECT_TRUE(bar->presentsTrimHandles());

    QTest::mouseRelease(bar.get(), Qt::LeftButton, {}, QPoint(62, 20));
    // The release is reported at once, whether or not the selection still moves.
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_NEAR(ended[0].sourceStartSeconds, 1, 1e-9);
    if (reduced()) {
        EXPECT_FALSE(bar->interaction());
    } else {
        ASSERT_TRUE(bar->interaction());
        EXPECT_EQ(bar->interaction()->phase, WorkspaceTimelineVideoTrimInteractionPhase::settling);
        EXPECT_GT(bar->displayedTimelineOffset(), 0.5);
        // A new drag while it settles is ignored.
        QTest::mousePress(bar.get(), Qt::LeftButton, {}, QPoint(598, 20));
        QTest::mouseMove(bar.get(), QPoint(500, 20));
        QTest::mouseRelease(bar.get(), Qt::LeftButton, {}, QPoint(500, 20));
        EXPECT_EQ(ended.size(), 1u);
        ASSERT_TRUE(workspace::testing::waitUntil([&] { return !bar->interaction(); },
                                                  std::chrono::milliseconds(3000)));
    }
    EXPECT_DOUBLE_EQ(bar->displayedTimelineOffset(), 0);
    EXPECT_DOUBLE_EQ(bar->selectionRect().left(), 0);
    EXPECT_NEAR(bar->selectionRect().width(), 540, 1e-9);
    EXPECT_EQ(bar->shownTrim(), ended[0]);
}

TEST_P(VideoTrimBarMotionTest, TheHandleCapsulesFadeInWhileTheSelectionIsHovered) {
    EXPECT_DOUBLE_EQ(bar->handleOpacity(), 0);
    QTest::mouseMove(bar.get(), QPoint(290, 20));
    QTest::mouseMove(bar.get(), QPoint(300, 21));
    EXPECT_TRUE(bar->presentsTrimHandles());
    if (reduced()) {
        EXPECT_DOUBLE_EQ(bar->handleOpacity(), 1);
    }
    ASSERT_TRUE(workspace::testing::waitUntil([&] { return bar->handleOpacity() == 1; },
                                              std::chrono::milliseconds(2000)));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(bar.get(), &leave);
    EXPECT_FALSE(bar->presentsTrimHandles());
    ASSERT_TRUE(workspace::testing::waitUntil([&] { return bar->handleOpacity() == 0; },
                                              std::chrono::milliseconds(2000)));

    // Not editable: never shown.
    bar->setState(10, {0, 10}, 30, false, true);
    QTest::mouseMove(bar.get(), QPoint(300, 20));
    workspace::testing::spin(std::chrono::milliseconds(150));
    EXPECT_DOUBLE_EQ(bar->handleOpacity(), 0);
}

INSTANTIATE_TEST_SUITE_P(Motion, VideoTrimBarMotionTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Reduced" : "Full"; });

TEST(VideoTrimBarTest, AnOutPointDragAndATapKeepTheSelectionAtTheLeftEdge) {
    widgets::Motion::setReducedOverride(false);
    std::vector<double> scrubs;
    std::vector<SceneVideoTrimRange> ended;
    int cancels = 0;
    WorkspaceTimelineVideoTrimBar::Callbacks callbacks;
    callbacks.onScrubRequested = [&](double t) { scrubs.push_back(t); };
    callbacks.onEnded = [&](const SceneVideoTrimRange& range, Handle) { ended.push_back(range); };
    callbacks.onCancel = [&] { ++cancels; };
    WorkspaceTimelineVideoTrimBar bar(std::move(callbacks));
    bar.resize(600, 46);
    bar.setState(10, {2, 6}, 30, true, true);
    bar.show();
    // The kept 4 s are drawn from the left edge: 0 … 240 pt.
    EXPECT_DOUBLE_EQ(bar.selectionRect().left(), 0);
    EXPECT_DOUBLE_EQ(bar.selectionRect().width(), 240);
    QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(120, 20));
    ASSERT_EQ(scrubs.size(), 1u);
    EXPECT_NEAR(scrubs[0], 2, 1e-9);

    QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(238, 20));
    QTest::mouseMove(&bar, QPoint(298, 20));
    EXPECT_DOUBLE_EQ(bar.displayedTimelineOffset(), 0);
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(298, 20));
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_NEAR(ended[0].sourceEndSeconds, 7, 1e-9);
    EXPECT_FALSE(bar.interaction());  // nothing to spring back

    // An abandoned drag reports the cancel and shows the host's trim again.
    QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(2, 20));
    QTest::mouseMove(&bar, QPoint(100, 20));
    ASSERT_TRUE(bar.interaction());
    bar.cancelInteraction();
    EXPECT_EQ(cancels, 1);
    EXPECT_FALSE(bar.interaction());
    EXPECT_EQ(bar.shownTrim(), (SceneVideoTrimRange{2, 6}));
    widgets::Motion::setReducedOverride(std::nullopt);
}

// The selection and the two handles are Tab stops while the bar can edit, in that order, and none
// while it cannot; the arrows step the handle Tab reached, and a reader reads and sets a handle's
// boundary through its value, in source seconds, and steps it by a frame.
TEST(VideoTrimBarTest, TheHandlesAreReachedByTabAndSetByTheKeysAndAReader) {
    std::vector<std::pair<SceneVideoTrimRange, Handle>> ended;
    int selects = 0;
    WorkspaceTimelineVideoTrimBar::Callbacks callbacks;
    callbacks.onSelect = [&] { ++selects; };
    callbacks.onEnded = [&](const SceneVideoTrimRange& range, Handle handle) {
        ended.push_back({range, handle});
    };
    QWidget window;
    auto* before = new QWidget(&window);
    before->setFocusPolicy(Qt::TabFocus);
    auto* bar = new WorkspaceTimelineVideoTrimBar(std::move(callbacks), &window);
    bar->setGeometry(0, 10, 600, 46);
    auto* after = new QWidget(&window);
    after->setFocusPolicy(Qt::TabFocus);
    window.resize(600, 80);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const auto tabStops = [&] {
        std::vector<QString> stops;
        before->setFocus(Qt::TabFocusReason);
        for (int press = 0; press < 5 && QApplication::focusWidget() != after; ++press) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            stops.push_back(QApplication::focusWidget()->objectName());
        }
        return stops;
    };
    bar->setState(10, {2, 6}, 30, false, true);
    EXPECT_EQ(tabStops(), std::vector<QString>{QString()});
    EXPECT_EQ(selects, 0);

    bar->setState(10, {2, 6}, 30, true, true);
    EXPECT_EQ(tabStops(),
              (std::vector<QString>{"workspace.timeline.videoTrimSelection",
                                    "workspace.timeline.videoTrimInPoint",
                                    "workspace.timeline.videoTrimOutPoint", QString()}));
    EXPECT_EQ(selects, 3);
    auto* in = bar->findChild<QWidget*>("workspace.timeline.videoTrimInPoint");
    in->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(bar->focusedHandle(), Handle::sourceStart);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right, Qt::ShiftModifier);
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].second, Handle::sourceStart);
    EXPECT_NEAR(ended[0].first.sourceStartSeconds, 2 + 10.0 / 30, 1e-9);
    // Escape leaves the bar: the focus and the focused part go.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(bar->focusedHandle());
    EXPECT_FALSE(bar->isAncestorOf(QApplication::focusWidget()));

    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(in);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->role(), QAccessible::Slider);
    QAccessibleValueInterface* value = element->valueInterface();
    ASSERT_NE(value, nullptr);
    EXPECT_DOUBLE_EQ(value->currentValue().toDouble(), 2);
    EXPECT_DOUBLE_EQ(value->minimumValue().toDouble(), 0);
    EXPECT_DOUBLE_EQ(value->maximumValue().toDouble(), 10);
    EXPECT_DOUBLE_EQ(value->minimumStepSize().toDouble(), 1.0 / 30);
    // A value a reader sets is snapped to the frames and kept short of the out point.
    value->setCurrentValue(3.01);
    ASSERT_EQ(ended.size(), 2u);
    EXPECT_NEAR(ended[1].first.sourceStartSeconds, 3, 1e-9);
    value->setCurrentValue(9);
    EXPECT_NEAR(ended[2].first.sourceStartSeconds, 6 - kGrid, 1e-9);
    element->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
    ASSERT_EQ(ended.size(), 4u);
    EXPECT_NEAR(ended[3].first.sourceStartSeconds, 2 - 1.0 / 30, 1e-9);
    // Nothing moves while the bar cannot edit.
    bar->setState(10, {2, 6}, 30, false, true);
    value->setCurrentValue(4);
    element->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_EQ(ended.size(), 4u);
}

// A source of no length or of one frame: every step a key or a reader makes leaves a range inside
// the source, the in point never past the out point.
TEST(VideoTrimBarTest, HandlesOfASourceOfNoLengthOrOneFrameStayInsideIt) {
    std::vector<SceneVideoTrimRange> ended;
    WorkspaceTimelineVideoTrimBar::Callbacks callbacks;
    callbacks.onEnded = [&](const SceneVideoTrimRange& range, Handle) { ended.push_back(range); };
    WorkspaceTimelineVideoTrimBar bar(std::move(callbacks));
    bar.resize(600, 46);
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    for (const double length : {0.0, 1.0 / 30}) {
        SCOPED_TRACE(length);
        bar.setState(length, {0, length}, 30, true, true);
        for (const char* part :
             {"workspace.timeline.videoTrimInPoint", "workspace.timeline.videoTrimOutPoint"}) {
            auto* handle = bar.findChild<QWidget*>(part);
            QAccessibleValueInterface* value =
                QAccessible::queryAccessibleInterface(handle)->valueInterface();
            ASSERT_NE(value, nullptr);
            EXPECT_LE(value->minimumValue().toDouble(), value->maximumValue().toDouble());
            handle->setFocus(Qt::TabFocusReason);
            ended.clear();
            QTest::keyClick(handle, Qt::Key_Right);
            QTest::keyClick(handle, Qt::Key_Left, Qt::ShiftModifier);
            value->setCurrentValue(5);
            value->setCurrentValue(-5);
            for (const SceneVideoTrimRange& range : ended) {
                EXPECT_GE(range.sourceStartSeconds, 0);
                EXPECT_LE(range.sourceStartSeconds, range.sourceEndSeconds);
                EXPECT_LE(range.sourceEndSeconds, std::max(length, 0.000001) + 1e-9);
            }
        }
    }
}

// The selection and both handles of the trim bar, and the duration bar's handle, are elements of
// their own for assistive technologies: over their hit areas, named in the interface language and
// reading the times they stand for, also while a drag moves them.
TEST(VideoTrimBarTest, TheSelectionAndTheHandlesAreNamedElementsThatFollowTheTrim) {
    widgets::Motion::setReducedOverride(true);
    WorkspaceTimelineVideoTrimBar bar(WorkspaceTimelineVideoTrimBar::Callbacks{});
    bar.resize(600, 46);
    bar.setState(10, {2, 6}, 30, true, true);
    bar.show();
    auto* selection = bar.findChild<QWidget*>("workspace.timeline.videoTrimSelection");
    auto* in = bar.findChild<QWidget*>("workspace.timeline.videoTrimInPoint");
    auto* out = bar.findChild<QWidget*>("workspace.timeline.videoTrimOutPoint");
    ASSERT_TRUE(selection && in && out);
    EXPECT_EQ(selection->accessibleName(), "Screen Video");
    EXPECT_EQ(selection->accessibleDescription(),
              QString::fromUtf8("0:02.00 \u2013 0:06.00, 0:04.00"));
    EXPECT_EQ(in->accessibleName(), "Video Start");
    const auto valueText = [](QWidget* part) {
        return QAccessible::queryAccessibleInterface(part)->text(QAccessible::Value);
    };
    EXPECT_EQ(valueText(in), "0:02.00");
    EXPECT_EQ(valueText(out), "0:06.00");
    // The selection is drawn from the left edge over 240 pt; each handle's 28 pt target stays
    // inside the rail.
    EXPECT_EQ(selection->geometry(), QRect(0, 0, 240, 46));
    EXPECT_EQ(in->geometry(), QRect(0, 0, 28, 46));
    EXPECT_EQ(out->geometry(), QRect(226, 0, 28, 46));

    // Dragging the out point to 7 s moves its element and its reading with it.
    QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(238, 20));
    QTest::mouseMove(&bar, QPoint(298, 20));
    EXPECT_EQ(valueText(out), "0:07.00");
    EXPECT_EQ(out->geometry().left(), 286);
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(298, 20));

    widgets::Localization::shared().setLanguage(widgets::InterfaceLanguage::simplifiedChinese);
    EXPECT_EQ(out->accessibleName(), QString::fromUtf8("视频终点"));
    WorkspaceTimelineDurationBar duration;
    auto* handle = duration.findChild<QWidget*>("workspace.timeline.durationHandle");
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->accessibleName(), QString::fromUtf8("项目时长"));
    widgets::Localization::shared().setLanguage(widgets::InterfaceLanguage::english);
    EXPECT_EQ(handle->accessibleName(), "Project Length");
    widgets::Motion::setReducedOverride(std::nullopt);
}

TEST_F(VideoTrimTrackTest, TheVideosOwnSoundIsSampledOnceThroughTheCache) {
    int decodes = 0;
    workspace::WorkspaceTimelineAudioWaveformCache cache(
        [](const auto&, std::stop_token) { return std::vector<double>{}; },
        [&](const workspace::WorkspaceTimelineVideoAudioWaveformRequest& request, std::stop_token) {
            ++decodes;
            return std::vector<double>(4096, request.sourceDuration / 10);
        });
    scene::SceneBackgroundAssetRecord record;
    record.id = "asset_1";
    record.kind = scene::SceneBackgroundMediaKind::video;
    record.destination = scene::SceneProjectMediaDestination::screen;
    record.sha256 = "sha256:" + std::string(64, 'b');
    record.byteCount = 2048;
    device.record = record;
    device.video.url = "/project.mirel/Assets/Backgrounds/asset_1.mov";
    WorkspaceTimelineVideoTrimTrack own(*model, device, nullptr, &cache);
    device.answer(1, 10);
    const auto request = own.videoAudioWaveformRequest();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->sourceURL, device.video.url);
    ASSERT_TRUE(
        workspace::testing::waitUntil([&] { return !own.videoAudioWaveformSamples().empty(); }));
    EXPECT_DOUBLE_EQ(own.videoAudioWaveformSamples().front(), 1.0);
    EXPECT_EQ(decodes, 1);

    // Another track over the same video takes the stored samples.
    WorkspaceTimelineVideoTrimTrack again(*model, device, nullptr, &cache);
    device.answer(2, 10);
    EXPECT_FALSE(again.videoAudioWaveformSamples().empty());
    EXPECT_EQ(decodes, 1);

    // A video without sound has no waveform to load.
    WorkspaceTimelineVideoTrimTrack mute(*model, device, nullptr, &cache);
    device.answer(3, 10, false);
    EXPECT_FALSE(mute.videoAudioWaveformRequest());
    EXPECT_TRUE(mute.videoAudioWaveformSamples().empty());
}

// Until the video's length is known the video track shows that it is being read, then that it
// could not be read; the trim bar appears once it is known.
TEST_F(VideoTrimTrackTest, TheVideoTrackSaysWhileItsLengthIsReadAndWhenItCannotBe) {
    FakeScreenVideo video;
    WorkspaceTimelineVideoTrimTrack videoTrack(*model, video);
    WorkspaceTimelineTrackView tracks(*model);
    tracks.setVideoTrimTrack(&videoTrack);
    tracks.resize(800, 180);
    tracks.show();
    WorkspaceTimelineVideoTrimStatusView* status = tracks.videoTrimStatusView();
    ASSERT_NE(status, nullptr);
    const auto bar = tracks.videoTrimBar();
    ASSERT_TRUE(status->isVisible());
    EXPECT_FALSE(bar->isVisible());
    EXPECT_FALSE(status->isFailed());
    EXPECT_EQ(status->accessibleName(),
              widgets::localized("workspace.timeline.loadingVideoDuration"));
    EXPECT_GT(status->width(), 0);
    EXPECT_GT(status->height(), 0);

    video.pending.at(0).second(
        support::Outcome<scene::InspectSceneDeviceScreenVideoResult>::failure(
            std::make_exception_ptr(std::runtime_error("unreadable"))));
    ASSERT_TRUE(status->isVisible());
    EXPECT_TRUE(status->isFailed());
    EXPECT_EQ(status->accessibleName(),
              widgets::localized("workspace.timeline.videoDurationUnavailable"));

    video.video.mediaAssetID = "asset_2";
    video.notify();
    EXPECT_FALSE(status->isFailed());
    video.answer(1, 10);
    EXPECT_FALSE(status->isVisible());
    EXPECT_TRUE(bar->isVisible());
}

TEST_F(VideoTrimTrackTest, AVideoLongerThanTheProjectScrollsToItsEndAtTheRulersScale) {
    // A 20,000 s video in a 20 s project at the highest zoom: a rail of 60 million points, far
    // wider than any widget may be. Its stored trim keeps 5,000 … 19,000 s.
    FakeScreenVideo longVideo;
    longVideo.video.mediaAssetID = "asset_long";
    longVideo.video.trim = SceneVideoTrimRange{5000, 19000};
    WorkspaceTimelineVideoTrimTrack longTrack(*model, longVideo);
    longVideo.answer(0, 20000);
    model->setZoom(20);
    WorkspaceTimelineTrackView tracks(*model);
    tracks.setVideoTrimTrack(&longTrack);
    tracks.resize(800, 180);
    tracks.show();
    EXPECT_DOUBLE_EQ(tracks.videoTrackDuration(), 20000);
    EXPECT_DOUBLE_EQ(tracks.geometry().duration, 20000);
    WorkspaceTimelineVideoTrimBar* bar = tracks.videoTrimBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->isVisible());
    EXPECT_DOUBLE_EQ(bar->railWidth(), 20000 * 3000.0);
    // The x in the track view of a rail x of the bar.
    const auto trackX = [&](double railX) { return bar->x() + railX - bar->visibleOffset(); };
    const auto expectInStep = [&](double scrollTarget) {
        tracks.scrollTo(scrollTarget);
        EXPECT_GE(bar->x(), 0);
        EXPECT_LE(bar->geometry().right(), tracks.width());
        // The kept 14,000 s are drawn from the rail's left edge, at the ruler's scale.
        EXPECT_NEAR(trackX(bar->selectionRect().left()), tracks.xForTime(0), 1e-6);
        EXPECT_NEAR(trackX(bar->selectionRect().right()), tracks.xForTime(14000), 1e-6);
        EXPECT_NEAR(trackX(bar->railWidth()), tracks.xForTime(20000), 1e-6);
    };
    expectInStep(0);
    expectInStep(tracks.xForTime(20000) + tracks.scrollOffset() - 1000);  // the rail's end
    expectInStep(tracks.xForTime(14000) + tracks.scrollOffset() - 400);   // the selection's end
    const double outPoint = tracks.xForTime(14000);
    ASSERT_NEAR(outPoint, 400, 1);

    // Dragging the out point 300 pt to the right keeps 0.1 s more of the source.
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(int(std::lround(outPoint)) - bar->x(), 20));
    QTest::mouseMove(bar, QPoint(int(std::lround(outPoint)) - bar->x() + 150, 20));
    // The playhead went to the project's end, off screen; the rail stays under the pointer.
    EXPECT_DOUBLE_EQ(model->currentTime(), 20);
    EXPECT_NEAR(tracks.xForTime(14000), outPoint, 1e-6);
    QTest::mouseRelease(bar, Qt::LeftButton, {},
                        QPoint(int(std::lround(outPoint)) - bar->x() + 300, 20));
    ASSERT_FALSE(longVideo.commits.empty());
    ASSERT_TRUE(longVideo.commits.back());
    EXPECT_DOUBLE_EQ(longVideo.commits.back()->sourceStartSeconds, 5000);
    EXPECT_NEAR(longVideo.commits.back()->sourceEndSeconds, 19000.1, 1e-6);
    // The project's own bar still ends at 20 s.
    EXPECT_DOUBLE_EQ(tracks.presentedDuration(), 20);
}

// Scrolled to the end of a 60 s video in a 20 s project, the selection moves to a device without a
// video: the content is the project's 20 s again and the view comes back onto it.
// A screen video twice the project's length widens the content past the project's end: a press
// there, on the ruler or on the video, has no time to go to and moves neither the playhead nor the
// view; inside the project it scrubs, and a drag past the end stops at the end.
TEST_F(VideoTrimTrackTest, PressesPastTheProjectsEndMoveNothing) {
    FakeScreenVideo longVideo;
    longVideo.video.mediaAssetID = "asset_long";
    WorkspaceTimelineVideoTrimTrack longTrack(*model, longVideo);
    longVideo.answer(0, 40);  // the project lasts 20 s
    WorkspaceTimelineTrackView tracks(*model);
    tracks.setVideoTrimTrack(&longTrack);
    tracks.resize(800, 180);
    tracks.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tracks));
    WorkspaceTimelineVideoTrimBar* bar = tracks.videoTrimBar();
    ASSERT_TRUE(bar->isVisible());
    const double videoY = bar->geometry().center().y();
    model->scrub(24.0 / 30);
    tracks.scrollTo(tracks.xForTime(25) + tracks.scrollOffset());
    const double scrolled = tracks.scrollOffset();
    PointerOnView pointer{tracks};
    for (const double y : {10.0, videoY}) {
        SCOPED_TRACE(y);
        pointer.click(QPointF(tracks.xForTime(29), y).toPoint());
        EXPECT_NEAR(model->currentTime(), 24.0 / 30, 1e-9);
        EXPECT_EQ(tracks.scrollOffset(), scrolled);
    }
    tracks.scrollTo(tracks.xForTime(15) + tracks.scrollOffset());
    pointer.click(QPointF(tracks.xForTime(18), 10).toPoint());
    EXPECT_NEAR(model->currentTime(), 18, 1e-9);
    pointer.press(QPointF(tracks.xForTime(19), 10).toPoint());
    pointer.move(QPointF(tracks.xForTime(23), 10).toPoint());
    pointer.release(QPointF(tracks.xForTime(23), 10).toPoint());
    EXPECT_NEAR(model->currentTime(), 20, 1e-9);
}

TEST_F(VideoTrimTrackTest, TheViewFollowsContentThatBecomesShorter) {
    FakeScreenVideo longVideo;
    longVideo.video.mediaAssetID = "asset_long";
    WorkspaceTimelineVideoTrimTrack longTrack(*model, longVideo);
    longVideo.answer(0, 60);
    WorkspaceTimelineTrackView tracks(*model);
    tracks.setVideoTrimTrack(&longTrack);
    tracks.resize(800, 180);
    tracks.show();
    tracks.scrollTo(tracks.maximumScrollOffset());
    ASSERT_LT(tracks.xForTime(30), 0);  // 0:30 and the project's end are off to the left

    longVideo.present = false;
    ASSERT_TRUE(longVideo.notify);
    longVideo.notify();
    EXPECT_DOUBLE_EQ(tracks.geometry().duration, 20);
    EXPECT_LE(tracks.scrollOffset(), tracks.maximumScrollOffset());
    // The project's end is on screen, so its ruler and tracks are.
    EXPECT_GE(tracks.xForTime(20), 0);
    EXPECT_LE(tracks.xForTime(20), tracks.width());
    EXPECT_TRUE(tracks.durationBar().isVisible());
}

// When the tracks leave the window the trim track is left and the video track is the expanded
// one again.
TEST_F(VideoTrimTrackTest, LeavingTheWindowDeselectsTheTrimTrack) {
    WorkspaceTimelineTrackView tracks(*model);
    tracks.setVideoTrimTrack(track.get());
    tracks.resize(800, 180);
    tracks.show();
    ASSERT_TRUE(track->isSelected());
    QMouseEvent move(QEvent::MouseMove, QPointF(100, tracks.layout().animationTop + 10),
                     tracks.mapToGlobal(QPointF(100, tracks.layout().animationTop + 10)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&tracks, &move);
    ASSERT_FALSE(tracks.isVideoTrackExpanded());
    ASSERT_TRUE(model->skimmerTime());
    tracks.hide();
    EXPECT_TRUE(workspace::testing::waitUntil([&] { return !track->isSelected(); }));
    EXPECT_TRUE(tracks.isVideoTrackExpanded());
    EXPECT_FALSE(model->skimmerTime());
}

}  // namespace
}  // namespace mirel::timeline::testing
