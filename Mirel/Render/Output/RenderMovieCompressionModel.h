#pragma once

#include <cstdint>

namespace mirel::render {

struct RenderSceneOutputSettings;

// The target average bit rate of a movie export, in bits per second: grows with pixels, frame
// rate and (quadratically) quality, 0.62 of that for HEVC, never below 600,000.
namespace RenderMovieCompressionModel {
std::int64_t averageBitRate(const RenderSceneOutputSettings& settings);
}

}  // namespace mirel::render
