/*
 * Estimates a movie's bit rate from its size, frame rate, quality and codec, working in floating
 * point so that large sizes don't overflow.
 */
#include "Mirel/Render/Output/RenderMovieCompressionModel.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Mirel/Render/Output/RenderSceneOutputSettings.h"

namespace mirel::render::RenderMovieCompressionModel {

std::int64_t averageBitRate(const RenderSceneOutputSettings& settings) {
    constexpr double kLargest = 4'611'686'018'427'387'904.0;  // 2^62
    constexpr std::int64_t kFloor = 600'000;
    const double pixels =
        std::max(static_cast<double>(settings.width) * static_cast<double>(settings.height), 1.0);
    // At quality 0.72 this is 4.7492, so 1920 by 1080 H.264 at 30 frames per second gets 4,923,971
    // bits per second.
    const double qualityFactor = settings.quality * (settings.quality * 6.75) + 1.25;
    const double codecFactor = settings.movieCodec == RenderMovieCodec::hevc ? 0.62 : 1.0;
    const double rate =
        (std::max(settings.frameRate, 1.0) / 60) * ((pixels * qualityFactor) * codecFactor);
    // llround has no defined result beyond its range, so NaN, infinity and huge rates stop here.
    if (!std::isfinite(rate) || rate > kLargest) {
        return std::numeric_limits<std::int64_t>::max();
    }
    return std::max(static_cast<std::int64_t>(std::llround(rate)), kFloor);
}

}  // namespace mirel::render::RenderMovieCompressionModel
