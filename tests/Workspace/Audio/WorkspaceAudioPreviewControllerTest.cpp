/*
 * Checks how the preview controller maps timeline times into a track and how its paused player
 * follows them. The players get an output that makes no sound, and positions are read from the
 * player's own clock, so the tests need neither a device nor a real file.
 */
#include "Mirel/Workspace/Audio/WorkspaceAudioPreviewController.h"

#include <gtest/gtest.h>

#include <cmath>

#include "Mirel/Canvas/Audio/AudioOutputting.h"
#include "Mirel/Canvas/Audio/AudioPCMFormat.h"
#include "Mirel/Canvas/Audio/AudioPlaybackClock.h"
#include "Mirel/Canvas/Audio/AudioPlayer.h"

namespace mirel::workspace {
namespace {

// A device that never pulls: the players keep their clocks without making a sound.
class SilentOutput final : public canvas::AudioOutputting {
public:
    // Reporting success lets a player go on as if a device were running.
    bool start(const canvas::AudioPCMFormat&, Pull) override { return true; }
    void stop() override {}
};

double pausedPosition(const WorkspaceAudioPreviewController& controller) {
    return controller.timelinePlayer()->clock().sourceTime(canvas::audioHostTimeNow());
}

TEST(WorkspaceAudioPreviewControllerTest, TimelineTimesWrapIntoTheFile) {
    struct Case {
        double time, duration, target;
    };
    // With a duration of 10, 25 wraps to 5, -1.5 counts back from the end to 8.5, and 10 itself is
    // the start again. A duration of 0 gives nothing to wrap by, so 3 stays and -2 is raised to 0.
    for (const Case& c :
         {Case{25, 10, 5}, Case{-1.5, 10, 8.5}, Case{10, 10, 0}, Case{3, 0, 3}, Case{-2, 0, 0}}) {
        SCOPED_TRACE(c.time);
        EXPECT_DOUBLE_EQ(WorkspaceAudioPreviewController::timelineTarget(c.time, c.duration),
                         c.target);
    }
}

TEST(WorkspaceAudioPreviewControllerTest, APausedTimelineIsFollowedExactly) {
    WorkspaceAudioPreviewController controller(
        [] { return std::make_unique<canvas::AudioPlayer>(std::make_unique<SilentOutput>()); });
    // The file does not exist; the length of 10 passed here is what later times wrap by.
    ASSERT_TRUE(controller.install("/nonexistent/track.m4a", "/nonexistent", 10));
    controller.synchronizeTimeline(3, false, false);
    EXPECT_NEAR(pausedPosition(controller), 3, 1e-9);
    // A small step, well inside the playing tolerance, still moves a paused player.
    controller.synchronizeTimeline(13.1, false, false);
    EXPECT_NEAR(pausedPosition(controller), 3.1, 1e-9);
    // A time that is not a number must be ignored, leaving the player at 3.1.
    controller.synchronizeTimeline(std::nan(""), false, false);
    EXPECT_NEAR(pausedPosition(controller), 3.1, 1e-9);
    EXPECT_FALSE(controller.timelinePlayer()->isPlaying());
}

}  // namespace
}  // namespace mirel::workspace
