#pragma once

// The timing of the end-to-end exports: twelve frames at 30 fps (0.4 s), with background music
// that clicks at 0.2 s.
namespace mirel::render::testing::endToEnd {

inline constexpr double kFrameRate = 30;
inline constexpr int kFrameCount = 12;
inline constexpr double kClickSeconds = 0.2;
// The frame shown at the click, and the time stills are compared at.
inline constexpr int kProbeFrame = 6;
inline constexpr double kProbeSeconds = kProbeFrame / kFrameRate;

}  // namespace mirel::render::testing::endToEnd
