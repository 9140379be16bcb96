/*
 * Checks with tables of named cases how a video player is told to keep, seek or start, how
 * timeline time is turned into a continuous time, and how a time maps into the playable range of
 * the source. The decision cases start from a steady playing or steady paused input and then
 * change the fields they are about, so a failing name points to the condition that matters. The
 * inputs are plain values, host times included, so no player or real clock takes part.
 */
#include "Mirel/Canvas/Live/Playback/VideoPlaybackDecision.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "Mirel/Scene/BackgroundMedia/SceneBackgroundMediaSettings.h"

namespace mirel::canvas {
namespace {

// Taken from the code under test, so expected values built on it move with it.
constexpr double kTolerance = kVideoPlaybackTimeTolerance;

// A player that has been running with a playing timeline for a while, host times and all.
VideoPlaybackDecisionInput steadyPlaying() {
    VideoPlaybackDecisionInput in;
    in.shouldPlay = true;
    in.isTimelinePlaying = true;
    in.target = 3;
    // Together with the anchor below, this says the player started 0.2 s ago; the stalled cases
    // move the anchor to change that age.
    in.playbackHostTime = 100;
    in.hasRequestedTime = true;
    in.lastShouldPlay = true;
    in.wasTimelinePlaying = true;
    in.isRunning = true;
    in.playbackAnchorHostTime = 99.8;
    return in;
}

// A paused timeline that was paused on the previous update too, the player holding its picture.
VideoPlaybackDecisionInput steadyPaused() {
    VideoPlaybackDecisionInput in;
    in.target = 3;
    in.hasRequestedTime = true;
    in.lastShouldPlay = false;
    in.wasTimelinePlaying = false;
    // A stopped player is normal while paused, so it must not by itself lead to a new start or
    // seek.
    in.playerStopped = true;
    return in;
}

TEST(VideoPlaybackDecision, StartsSeeksOrKeepsAsTheTimelineAsks) {
    using Step = VideoPlaybackStep;
    // The second value tells the two kinds of start apart: false starts at the target, true from
    // where the player already stands.
    const VideoPlaybackDecision keep{Step::keep, false};
    const VideoPlaybackDecision startAtTarget{Step::start, false};
    const VideoPlaybackDecision resume{Step::start, true};
    const VideoPlaybackDecision seek{Step::seek, false};
    struct Case {
        const char* name;
        // A function rather than a value, so each case changes a fresh input and none sees
        // another's changes.
        VideoPlaybackDecisionInput (*base)();
        std::function<void(VideoPlaybackDecisionInput&)> change;
        VideoPlaybackDecision expected;
    };
    const auto none = [](VideoPlaybackDecisionInput&) {};
    const std::vector<Case> cases{
        // Playing.
        {"steady playing", steadyPlaying, none, keep},
        {"first playing update", steadyPlaying,
         [](auto& in) {
             in = {};
             // The steady state is wiped first, so no earlier request or running player is left to
             // keep.
             in.shouldPlay = in.isTimelinePlaying = true;
         },
         startAtTarget},
        {"settings changed", steadyPlaying, [](auto& in) { in.configurationChanged = true; },
         startAtTarget},
        {"timeline went back", steadyPlaying, [](auto& in) { in.timelineWentBack = true; },
         startAtTarget},
        {"player not running", steadyPlaying, [](auto& in) { in.isRunning = false; },
         startAtTarget},
        {"host time without an anchor", steadyPlaying,
         [](auto& in) { in.playbackAnchorHostTime.reset(); }, startAtTarget},
        {"no host time and no anchor", steadyPlaying,
         [](auto& in) { in.playbackHostTime = in.playbackAnchorHostTime = std::nullopt; }, keep},
        {"stalled half a second after its start", steadyPlaying,
         [](auto& in) {
             // Host time 100 less anchor 99.5 makes 0.5 s since the start: long enough for a
             // stopped player to count as stalled and be started again.
             in.playerStopped = true;
             in.playbackAnchorHostTime = 99.5;
         },
         startAtTarget},
        {"stalled just after its start", steadyPlaying,
         [](auto& in) {
             // Only 0.4 s since the start, so the player is still given time to get going. The
             // limit lies above 0.4 s and no higher than 0.5 s.
             in.playerStopped = true;
             in.playbackAnchorHostTime = 99.6;
         },
         keep},
        {"stalled but looping", steadyPlaying,
         [](auto& in) {
             // Ten seconds after the start is far past the stall limit, yet a looping player is
             // left alone.
             in.playerStopped = true;
             in.playbackAnchorHostTime = 90;
             in.loops = true;
         },
         keep},
        {"play after a pause resumes where the player stands", steadyPaused,
         [](auto& in) { in.shouldPlay = in.isTimelinePlaying = true; }, resume},
        {"play after a pause with a seek on its way", steadyPaused,
         [](auto& in) {
             // With a seek under way the player does not yet stand where it will land, so the
             // start names the target instead of resuming.
             in.shouldPlay = in.isTimelinePlaying = true;
             in.isSeeking = true;
         },
         startAtTarget},
        {"play after a pause with new settings", steadyPaused,
         [](auto& in) {
             in.shouldPlay = in.isTimelinePlaying = true;
             in.configurationChanged = true;
         },
         startAtTarget},
        // Paused.
        {"first paused update", steadyPaused, [](auto& in) { in = {}; }, seek},
        {"steady paused", steadyPaused, none, keep},
        {"scrubbed while paused", steadyPaused, [](auto& in) { in.timelineJumped = true; }, seek},
        {"pausing keeps the picture even after a jump", steadyPlaying,
         [](auto& in) {
             // The same jump leads to a seek in the scrubbed case above; here the previous update
             // was playing, and the picture on screen wins.
             in.shouldPlay = in.isTimelinePlaying = false;
             in.timelineJumped = true;
         },
         keep},
        {"pausing with new settings", steadyPlaying,
         [](auto& in) {
             in.shouldPlay = in.isTimelinePlaying = false;
             in.configurationChanged = true;
         },
         seek},
        {"player time not finite", steadyPaused, [](auto& in) { in.playerTimeIsFinite = false; },
         seek},
        {"scrubbed onto a seek to the same target", steadyPaused,
         [](auto& in) {
             in.timelineJumped = in.isSeeking = true;
             // Half a tolerance from the target of 3 counts as the same place, so the seek under
             // way is left to finish; two tolerances, in the next case, call for a new one.
             in.pendingSeekTime = 3 + kTolerance / 2;
         },
         keep},
        {"scrubbed onto a seek to another target", steadyPaused,
         [](auto& in) {
             in.timelineJumped = in.isSeeking = true;
             in.pendingSeekTime = 3 + 2 * kTolerance;
         },
         seek},
        // Playing, but outside the playable part of the video.
        {"playing before the video's start", steadyPaused,
         [](auto& in) { in.isTimelinePlaying = in.timelineJumped = true; }, keep},
        {"playing into the end", steadyPlaying,
         [](auto& in) {
             // The end is reached on this update and was not on the last, so one seek goes to the
             // final picture. The next case has both flags set and keeps, so the seek is not
             // repeated on each update past the end.
             in.shouldPlay = false;
             in.reachedEnd = true;
         },
         seek},
        {"playing past the end", steadyPlaying,
         [](auto& in) {
             in.shouldPlay = false;
             in.reachedEnd = in.lastReachedEnd = true;
         },
         keep},
        {"playing back over a seek on its way", steadyPlaying,
         [](auto& in) {
             in.shouldPlay = false;
             in.timelineWentBack = in.isSeeking = true;
             // The pending seek already goes to the target, but a timeline that went back still
             // gets a new one.
             in.pendingSeekTime = 3;
         },
         seek},
        {"playing into the end with a seek on its way", steadyPlaying,
         [](auto& in) {
             in.shouldPlay = false;
             in.reachedEnd = in.isSeeking = true;
         },
         keep},
    };
    for (const Case& c : cases) {
        VideoPlaybackDecisionInput in = c.base();
        c.change(in);
        const VideoPlaybackDecision got = decideVideoPlayback(in);
        EXPECT_EQ(got.step, c.expected.step) << c.name;
        EXPECT_EQ(got.startsAtPlayerTime, c.expected.startsAtPlayerTime) << c.name;
    }
}

// Covers the time kept between updates: it advances by host time during playback and follows the
// timeline when that jumps.
TEST(VideoPlaybackDecision, ContinuousTimeRunsOnHostTimeAndHoldsWhilePaused) {
    struct Case {
        const char* name;
        VideoTimelineHistory previous;
        double timelineTime;
        bool isPlaying;
        std::optional<double> hostTime;
        double expected;
    };
    // The history lists the timeline time, the continuous time, the host time and whether it was
    // playing. From {2, 2.5, 10, true} at host time 10.25 the result is 2.5 + 0.25 = 2.75,
    // whatever the timeline's own step to 2.1. After a pause, host time 11 adds nothing: the
    // second spent paused must not be counted, so 2.5 holds.
    const std::vector<Case> cases{
        {"first update", {}, 4, true, 10, 4},
        {"playing runs on by host time, not timeline steps",
         {2, 2.5, 10, true},
         2.1,
         true,
         10.25,
         2.75},
        {"host time going back follows the timeline", {2, 2.5, 10, true}, 2.1, true, 9, 2.1},
        {"timeline went back", {5, 5.2, 10, true}, 1, true, 10.1, 1},
        {"pausing holds even after a jump", {2, 2.5, 10, true}, 7, false, std::nullopt, 2.5},
        {"paused and still", {2, 2.5, 10, false}, 2, false, std::nullopt, 2.5},
        {"paused and scrubbed", {2, 2.5, 10, false}, 3, false, std::nullopt, 3},
        {"playing after a pause holds", {2, 2.5, 10, false}, 2, true, 11, 2.5},
        {"playing after a pause and a jump", {2, 2.5, 10, false}, 3, true, 11, 3},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(
            continuousTimelineTime(c.previous, c.timelineTime, c.isPlaying, c.hostTime), c.expected)
            << c.name;
    }
}

TEST(VideoPlaybackDecision, TargetWrapsWhenLoopingAndHoldsShortOfTheEndOtherwise) {
    struct Case {
        const char* name;
        scene::SceneBackgroundVideoPlayback playback;
        scene::SceneVideoPlaybackSourceRange range;
        double time;
        VideoPlaybackTarget expected;
    };
    // Playback lists looping, the start on the timeline and an offset into the range; the range
    // lists its start and length. In the first case 10 - 1 + 1 = 10 wraps by 4 to 2, and 2 more
    // for the range's start gives 4. Before the start the elapsed time counts as zero, so the
    // offset alone gives 2 + 1 = 3. An empty range gives its start and counts as ended even when
    // looping, since there is no length to wrap by.
    const std::vector<Case> cases{
        {"looping wraps into the range", {true, 1, 1}, {2, 4}, 10, {4, false}},
        {"before the timeline start", {false, 5, 1}, {2, 4}, 3, {3, false}},
        {"at the end of a range that does not loop",
         {false, 0, 0},
         {2, 4},
         4,
         {6 - kTolerance, true}},
        {"past the end", {false, 0, 1}, {2, 4}, 10, {6 - kTolerance, true}},
        {"empty range", {false, 0, 0}, {2, 0}, 0, {2, true}},
        {"empty looping range", {true, 0, 0}, {2, 0}, 1, {2, true}},
    };
    for (const Case& c : cases) {
        const VideoPlaybackTarget got = videoPlaybackTarget(c.time, c.playback, c.range);
        EXPECT_DOUBLE_EQ(got.sourceTime, c.expected.sourceTime) << c.name;
        EXPECT_EQ(got.reachedEnd, c.expected.reachedEnd) << c.name;
    }
}

}  // namespace
}  // namespace mirel::canvas
