#include <QPaintEvent>
#include <QScreen>
#include <QTest>

#include "Mirel/Timeline/Playback/WorkspacePlaybackPresentationClock.h"
#include "Mirel/Timeline/Views/WorkspaceTimelineTrackView.h"
#include "Timeline/TimelineTestFixture.h"

namespace mirel::timeline::testing {
namespace {

// Collects, in the coordinates of `root`, what every widget under it repaints.
class RepaintRecorder final : public QObject {
public:
    explicit RepaintRecorder(QWidget& root) : root_(root) {
        root.installEventFilter(this);
        for (QWidget* child : root.findChildren<QWidget*>())
            child->installEventFilter(this);
    }
    QRegion painted;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            auto* widget = static_cast<QWidget*>(watched);
            const QRegion region = static_cast<QPaintEvent*>(event)->region();
            painted += region.translated(widget->mapTo(&root_, QPoint(0, 0)));
        }
        return false;
    }

private:
    QWidget& root_;
};

// A 10 s project at 30 fps with clips from 1 to 2 s and 3 to 5 s, all of it in an 800 × 180
// track view at zoom 0.5.
class TrackRepaintTest : public TimelineModelFixture {
protected:
    TrackRepaintTest() : TimelineModelFixture(documentWithClips({{1, 2}, {3, 5}})) {
        model->setZoom(0.5);
        tracks.resize(800, 180);
        tracks.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&tracks));
        paintPending();
    }
    // Paints whatever is waiting to be painted.
    static void paintPending() { QCoreApplication::sendPostedEvents(); }
    // One frame of the playback's timer, `seconds` after the last.
    void advance(double seconds) {
        hostTime += seconds;
        if (const auto update = coordinator->advance(hostTime))
            model->scenePlaybackDidAdvance(*update);
    }
    double playheadX() const {
        const double time =
            model->isPlaying() ? coordinator->presentationClock().time() : model->currentTime();
        return tracks.xForTime(time);
    }
    // The columns the playhead covers from `fromX` to `toX`, with its head and antialiasing.
    QRect playheadSpan(double fromX, double toX) const {
        const int left = static_cast<int>(std::floor(std::min(fromX, toX))) - 8;
        const int right = static_cast<int>(std::floor(std::max(fromX, toX))) + 8;
        return QRect(left, 0, right - left + 1, tracks.height());
    }
    // What the window shows now, next to the view drawn afresh.
    void expectShowsWhatAFreshPaintDraws(const char* when) {
        const QImage shown = tracks.screen()
                                 ->grabWindow(tracks.winId())
                                 .toImage()
                                 .convertToFormat(QImage::Format_RGB32);
        const QImage fresh = tracks.grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(shown.size(), fresh.size()) << when;
        EXPECT_TRUE(shown == fresh) << when;
    }

    WorkspaceTimelineTrackView tracks{*model};
};

TEST_F(TrackRepaintTest, PlayingRepaintsOnlyThePlayheadsStrips) {
    model->play();
    ASSERT_TRUE(model->isPlaying());
    paintPending();
    // Frames at 30 fps, among them the 15 Hz ones that move the timeline's current time, with the
    // playhead passing over both clips.
    for (int frame = 0; frame < 150; ++frame) {
        const double before = playheadX();
        RepaintRecorder recorder(tracks);
        advance(1.0 / 30);
        paintPending();
        const QRect span = playheadSpan(before, playheadX());
        EXPECT_FALSE(recorder.painted.isEmpty()) << frame;
        EXPECT_TRUE(span.contains(recorder.painted.boundingRect()))
            << frame << ": painted " << recorder.painted.boundingRect().x() << "+"
            << recorder.painted.boundingRect().width() << " for the span " << span.x() << "+"
            << span.width();
    }
    expectShowsWhatAFreshPaintDraws("while playing");
    model->pause();
    paintPending();
    expectShowsWhatAFreshPaintDraws("paused");
}

TEST_F(TrackRepaintTest, ScrubbingAndSteppingRepaintOnlyThePlayheadAndLeaveNothingBehind) {
    // The selection follows the endpoint nearest the playhead: past 5 s it stays the second
    // clip's end, so these scrubs change nothing but the time.
    model->scrub(6);
    paintPending();
    for (const double time : {6.5, 7.0, 7.02, 9.0, 5.6}) {
        const double before = playheadX();
        RepaintRecorder recorder(tracks);
        model->scrub(time);
        paintPending();
        EXPECT_TRUE(playheadSpan(before, playheadX()).contains(recorder.painted.boundingRect()))
            << time;
        expectShowsWhatAFreshPaintDraws("after a scrub");
    }
    model->stepPlayhead(1);
    paintPending();
    expectShowsWhatAFreshPaintDraws("after a step");
    // Scrubs that select other endpoints repaint the clips as well.
    for (const double time : {1.4, 4.0, 2.5}) {
        model->scrub(time);
        paintPending();
        expectShowsWhatAFreshPaintDraws("after a scrub that changed the selection");
    }
}

TEST_F(TrackRepaintTest, ASkimmerAndAScrollRepaintTheirWholeChange) {
    model->presentSkimmer(6);
    paintPending();
    expectShowsWhatAFreshPaintDraws("skimming");
    model->clearSkimmer();
    paintPending();
    expectShowsWhatAFreshPaintDraws("after skimming");
    model->setZoom(3);
    paintPending();
    tracks.scrollTo(400);
    paintPending();
    expectShowsWhatAFreshPaintDraws("zoomed and scrolled");
}

}  // namespace
}  // namespace mirel::timeline::testing
