#pragma once

#include <optional>

#include "Mirel/Scene/BackgroundMedia/SceneVideoPlaybackTimelineEvaluator.h"

namespace mirel::scene {
struct SceneBackgroundVideoPlayback;
}

namespace mirel::canvas {

// The rules by which a canvas video follows the workspace timeline, as pure functions of one
// timeline update and what the previous update left: the time the video follows, where in the
// source that is, and whether the player starts, seeks or keeps going. No state; any thread.

// Two times closer than this are the same time.
inline constexpr double kVideoPlaybackTimeTolerance = 1.0 / 600.0;

// What the previous timeline update left (all empty before the first one).
struct VideoTimelineHistory {
    std::optional<double> timelineTime;
    // The time the video followed, which may run on from the timeline's own time.
    std::optional<double> continuousTime;
    std::optional<double> playbackHostTime;
    std::optional<bool> wasPlaying;
};

// The time the video follows now. While the timeline keeps playing with host times, it runs on
// from the previous one by the host time elapsed (the timeline's own steps may jitter). The
// update that pauses holds the previous one; later paused updates and the first playing one
// hold it unless the timeline jumped. A timeline that went back is followed at once.
double continuousTimelineTime(const VideoTimelineHistory& previous, double timelineTime,
                              bool isPlaying, std::optional<double> playbackHostTime);

// Where the video should be in the source at a (finite) continuous time: the offset plus the
// time elapsed since the playback's timeline start, wrapped into the range when it loops, else
// held just short of the range's end, which counts as reached.
struct VideoPlaybackTarget {
    double sourceTime = 0;
    bool reachedEnd = false;
};
VideoPlaybackTarget videoPlaybackTarget(double continuousTime,
                                        const scene::SceneBackgroundVideoPlayback& playback,
                                        const scene::SceneVideoPlaybackSourceRange& range);

// What a timeline update asks of the player.
enum class VideoPlaybackStep { keep, start, seek };

struct VideoPlaybackDecisionInput {
    // This update.
    bool shouldPlay = false;  // the timeline plays inside the playable part of the video
    bool isTimelinePlaying = false;
    bool configurationChanged = false;  // playback settings, trim or source range differ
    bool timelineWentBack = false;
    bool timelineJumped = false;  // moved by more than the tolerance, or no previous time
    bool reachedEnd = false;
    double target = 0;
    std::optional<double> playbackHostTime;
    bool loops = false;

    // The previous update and the state it left.
    bool hasRequestedTime = false;
    std::optional<bool> lastShouldPlay;
    std::optional<bool> wasTimelinePlaying;
    bool lastReachedEnd = false;
    bool isRunning = false;
    bool isSeeking = false;
    std::optional<double> pendingSeekTime;
    std::optional<double> playbackAnchorHostTime;

    // The player.
    bool playerStopped = false;  // rate 0 and its clock not running
    bool playerTimeIsFinite = true;
};

struct VideoPlaybackDecision {
    VideoPlaybackStep step = VideoPlaybackStep::keep;
    // A start resumes from where the paused player stands rather than from the target.
    bool startsAtPlayerTime = false;

    friend bool operator==(const VideoPlaybackDecision&, const VideoPlaybackDecision&) = default;
};

VideoPlaybackDecision decideVideoPlayback(const VideoPlaybackDecisionInput& input);

}  // namespace mirel::canvas
