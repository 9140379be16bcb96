/*
 * Steps the playback coordinator with a host clock the tests set by hand, and reads back the
 * frames it hands to a recording sink. Starting anchors a timeline time to the host time, and
 * later advances turn elapsed host time into a position wrapped at the duration. A longer run
 * feeds those updates to the timeline model as well, and the last test covers keeping an audio
 * output aligned with the same timeline.
 */
#include <cmath>
#include <limits>

#include "Mirel/Timeline/Playback/PlaybackAudioOutput.h"
#include "Mirel/Timeline/Playback/WorkspacePlaybackPresentationClock.h"
#include "Timeline/TimelineTestFixture.h"

namespace mirel::timeline::testing {
namespace {

class PlaybackCoordinatorTest : public ::testing::Test {
protected:
    // The callbacks read the members at call time, so a test can change host or document after
    // construction.
    PlaybackCoordinatorTest()
        : document(documentWithClips({}, 2)),
          coordinator([this]() -> const scene::SceneDocument& { return document; },
                      [this] { return host; }) {
        coordinator.setSink(&sink);
    }
    // The coordinator is declared last because it uses the three members above it; they are built
    // before it and destroyed after it.
    scene::SceneDocument document;
    double host = 50;
    RecordingFrameSink sink;
    WorkspaceScenePlaybackCoordinator coordinator;
};

TEST_F(PlaybackCoordinatorTest, LoopsAroundTheDurationAndPublishesAtMost15TimesASecond) {
    ASSERT_TRUE(coordinator.start(1.5, 2));
    EXPECT_DOUBLE_EQ(sink.frames.front().time, 1.5);
    // 1.5 + 0.7 = 2.2 passes the 2 s end and wraps to 0.2.
    auto update = coordinator.advance(host + 0.7);
    ASSERT_TRUE(update);
    EXPECT_NEAR(update->time, 0.2, 1e-9);
    EXPECT_TRUE(update->didWrap);
    EXPECT_TRUE(update->publishedTime);

    // Publishing is timed from the last published update: 1/60 s later is too soon, 1/15 s later
    // is due again.
    auto soon = coordinator.advance(host + 0.7 + 1.0 / 60);
    ASSERT_TRUE(soon);
    EXPECT_FALSE(soon->publishedTime);
    auto later = coordinator.advance(host + 0.7 + 1.0 / 15);
    ASSERT_TRUE(later);
    EXPECT_TRUE(later->publishedTime);
}

TEST_F(PlaybackCoordinatorTest, RefusesBadStartsWithoutTouchingTheCanvas) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    // Zero, negative and infinite durations and a NaN time are refused before a frame reaches the
    // sink.
    for (auto [time, duration] : {std::pair{0.0, 0.0}, {0.0, -1.0}, {0.0, kInf}, {kNaN, 2.0}})
        EXPECT_FALSE(coordinator.start(time, duration));
    EXPECT_TRUE(sink.frames.empty());
    coordinator.setSink(nullptr);
    EXPECT_FALSE(coordinator.start(0, 2));
}

TEST_F(PlaybackCoordinatorTest, AClockSteppingBackContinuesFromTheLastFrame) {
    ASSERT_TRUE(coordinator.start(0, 2));
    ASSERT_TRUE(coordinator.advance(host + 0.5));
    std::size_t shown = sink.frames.size();
    // The step back shows nothing but moves the anchor: the next advance counts 0.1 s from there
    // and continues from 0.5 to 0.6.
    EXPECT_FALSE(coordinator.advance(host + 0.1));
    EXPECT_EQ(sink.frames.size(), shown);
    auto next = coordinator.advance(host + 0.2);
    ASSERT_TRUE(next);
    EXPECT_NEAR(next->time, 0.6, 1e-9);
}

TEST_F(PlaybackCoordinatorTest, StopsAtTheLastFrameWhenTheCanvasRefusesOrLeaves) {
    ASSERT_TRUE(coordinator.start(0, 2));
    ASSERT_TRUE(coordinator.advance(host + 0.3));
    sink.accepts = false;
    // The refused frame at 0.4 is not counted as shown. Playback stops at 0.3, the last accepted
    // time, and the last recorded frame is marked as not playing.
    auto stopped = coordinator.advance(host + 0.4);
    ASSERT_TRUE(stopped);
    EXPECT_TRUE(stopped->didStop);
    EXPECT_NEAR(stopped->time, 0.3, 1e-9);
    EXPECT_FALSE(sink.frames.back().isPlaying);
    EXPECT_FALSE(coordinator.isActive());

    sink.accepts = true;
    ASSERT_TRUE(coordinator.start(1, 2));
    // With the sink gone before a first advance, the stop reports the start time 1, not the 2 the
    // clock would give.
    coordinator.setSink(nullptr);
    auto gone = coordinator.advance(host + 1);
    ASSERT_TRUE(gone);
    EXPECT_TRUE(gone->didStop);
    EXPECT_DOUBLE_EQ(gone->time, 1);
}

TEST_F(PlaybackCoordinatorTest, ResumingInPlaceKeepsTheUnwrappedTimeGrowing) {
    ASSERT_TRUE(coordinator.start(0, 2));
    // 2.5 s over a 2 s loop leaves the playhead at 0.5, while the continuous time keeps 2.5.
    coordinator.advance(host + 2.5);
    double stopped = coordinator.pause();
    EXPECT_NEAR(stopped, 0.5, 1e-9);
    EXPECT_NEAR(coordinator.presentationClock().continuousTime(), 2.5, 1e-9);
    // A difference of 1e-7 counts as the same place, so the continuous time survives the restart.
    // Settling at 1.5 below is a real move and resets it.
    coordinator.reconcileSettledTime(stopped + 1e-7);
    ASSERT_TRUE(coordinator.start(stopped, 2));
    EXPECT_NEAR(coordinator.presentationClock().continuousTime(), 2.5, 1e-9);
    coordinator.pause();
    coordinator.reconcileSettledTime(1.5);
    EXPECT_DOUBLE_EQ(coordinator.presentationClock().continuousTime(), 1.5);
}

// Ten seconds of 60 Hz frames over a reference project: the playhead moves forward (wrapping only
// at the loop end), never strays more than a frame from the clock, and no frame is shown twice.
TEST(PlaybackReferenceRun, TenSecondsStayWithinOneFrameOfTheClock) {
    // The using declarations make the fixture's protected members reachable from a plain TEST. The
    // empty TestBody is needed because gtest declares it pure virtual.
    class Model : public TimelineModelFixture {
    public:
        Model() : TimelineModelFixture(documentWithClips({{0, 2}, {2, 4}}, 4, 30)) {}
        void TestBody() override {}
        using TimelineModelFixture::coordinator;
        using TimelineModelFixture::hostTime;
        using TimelineModelFixture::model;
        using TimelineModelFixture::sink;
    } fixture;
    auto& model = *fixture.model;
    model.play();
    ASSERT_TRUE(model.isPlaying());
    const double start = fixture.hostTime;
    double previousPlayhead = model.currentTime();
    // No frame has a negative time, so the first comparison cannot match.
    double previousFrame = -1;
    double lastHost = start;
    std::size_t frames = 0;
    for (int i = 1; i <= 600; ++i) {
        // The jitter is at most 0.6 ms, well below the 16.7 ms step, so host time still grows on
        // every pass.
        fixture.hostTime = start + i / 60.0 + (i % 7) * 1e-4;  // jittered display timestamps
        lastHost = fixture.hostTime;
        auto update = fixture.coordinator->advance(fixture.hostTime);
        ASSERT_TRUE(update);
        double shown = fixture.sink.frames.back().time;
        ASSERT_NE(shown, previousFrame) << "frame shown twice at " << i;
        previousFrame = shown;
        ++frames;
        // Playback began at time 0, so the expected frame is the elapsed time modulo the 4 s loop;
        // ten seconds wrap twice.
        double clock = std::fmod(fixture.hostTime - start, 4.0);
        EXPECT_NEAR(shown, clock, 1e-9);
        model.scenePlaybackDidAdvance(*update);
        double playhead = model.currentTime();
        // Equality is allowed without a wrap because the playhead moves only on published updates,
        // while frames arrive more often.
        if (update->didWrap)
            EXPECT_LT(playhead, previousPlayhead);
        else
            EXPECT_GE(playhead, previousPlayhead);
        // The playhead trails the clock by at most the publishing interval; the clock's own
        // time is the frame itself.
        EXPECT_NEAR(fixture.coordinator->presentationClock().time(), clock, 1.0 / 60);
        previousPlayhead = playhead;
    }
    EXPECT_EQ(frames, 600u);
    EXPECT_NEAR(lastHost - start, 10, 0.01);
}

// Records what the synchronisation asks for. The position does not run on by itself, so a test
// sets it to imitate drift, and an empty duration stands for an output with no track.
class FakeAudio final : public PlaybackAudioOutput {
public:
    std::optional<double> trackDuration() const override { return duration; }
    double position() const override { return at; }
    bool isPlaying() const override { return playing; }
    void start() override { playing = true; }
    void stop() override { playing = false; }
    void seek(double position) override {
        at = position;
        ++seeks;
    }
    void setVolume(double) override {}
    std::optional<double> duration = 10;
    double at = 0;
    bool playing = false;
    int seeks = 0;
};

TEST(PlaybackAudioSynchronization, SeeksOnlyWhenForcedPausedOrFarOff) {
    FakeAudio audio;
    // Forced: timeline time 12 on a 10 s track is position 2.
    synchronizeAudioOutput(audio, 12, true, true);
    EXPECT_DOUBLE_EQ(audio.at, 2);
    EXPECT_TRUE(audio.playing);
    audio.at = 2.1;
    // 12.2 maps to 2.2, only 0.1 s from the output's 2.1, so it is left to play on.
    synchronizeAudioOutput(audio, 12.2, true, false);
    EXPECT_EQ(audio.seeks, 1);
    audio.at = 9.95;  // circularly 0.1 s from 0.05
    synchronizeAudioOutput(audio, 10.05, true, false);
    EXPECT_EQ(audio.seeks, 1);
    // 5 is 4.95 s from 9.95 even around the loop, which is far enough to seek.
    synchronizeAudioOutput(audio, 5, true, false);
    EXPECT_EQ(audio.seeks, 2);
    // Pausing seeks even though the output is already at 5; this is the third seek.
    synchronizeAudioOutput(audio, 5, false, false);
    EXPECT_FALSE(audio.playing);
    // Without a track duration there is no position to map to, so even a forced call adds no seek.
    audio.duration.reset();
    synchronizeAudioOutput(audio, 1, true, true);
    EXPECT_EQ(audio.seeks, 3);
}

}  // namespace
}  // namespace mirel::timeline::testing
