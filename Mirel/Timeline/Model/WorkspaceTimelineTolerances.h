#pragma once

namespace mirel::timeline {

// Times and positions of the timeline closer than this (in seconds) are the same.
inline constexpr double kTimelineTolerance = 1e-6;
// The shortest clip, and so the shortest timeline: one frame at 240 frames per second.
inline constexpr double kMinimumClipLength = 1.0 / 240.0;

}  // namespace mirel::timeline
