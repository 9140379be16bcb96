/*
 * Estimates an output's size from its kind, pixel size, frame count and duration. The arithmetic
 * is done in double, so large products cannot overflow an integer, and one final step turns the
 * result into whole bytes or into no estimate.
 */
#include "Mirel/Render/Offline/OutputStorageRequirement.h"

#include <cmath>

#include "Mirel/Render/Output/RenderMovieCompressionModel.h"
#include "Mirel/Render/Output/RenderSceneOutputSettings.h"

namespace mirel::render::OutputStorageRequirement {
namespace {

constexpr double kMovieOverheadBytes = 8'388'608;  // 8 MiB of container and key frames
constexpr double kWebBytes = 16'777'216;           // the web writer's whole budget
constexpr double kTwoToThe63 = 9'223'372'036'854'775'808.0;

std::optional<std::int64_t> wholeBytes(double bytes) {
    if (!std::isfinite(bytes)) {
        return std::nullopt;
    }
    const double rounded = std::ceil(bytes);
    // 2^63 is exact as a double while the largest int64 is not, so this comparison stops each
    // value whose cast would be undefined.
    if (rounded >= kTwoToThe63) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(rounded);
}

}  // namespace

std::optional<std::int64_t> byteCount(RenderOutputKind kind,
                                      const RenderSceneOutputSettings& settings, double duration) {
    const double pixels =
        static_cast<double>(settings.width) * static_cast<double>(settings.height);
    if (kind == RenderOutputKind::image || kind == RenderOutputKind::png) {
        if (kind == RenderOutputKind::image && !settings.stillImageFormat) {
            return std::nullopt;
        }
        // Five bytes per pixel: 1920 x 1080 gives 10,368,000.
        return wholeBytes(pixels * 5);
    }
    const auto frames = settings.frameCount(duration);
    if (!frames) {
        return std::nullopt;
    }
    switch (kind) {
        case RenderOutputKind::movie:
            if (settings.movieCodec == RenderMovieCodec::proRes4444) {
                return wholeBytes(pixels * static_cast<double>(*frames) * 4);
            }
            // The factor 0.125 turns bits into bytes and 1.5 adds headroom: 10 s at 8,000,000
            // bit/s gives 15,000,000, plus the overhead 23,388,608.
            return wholeBytes(
                duration *
                    static_cast<double>(RenderMovieCompressionModel::averageBitRate(settings)) *
                    0.125 * 1.5 +
                kMovieOverheadBytes);
        case RenderOutputKind::imageSequence:
            return wholeBytes(pixels * static_cast<double>(*frames) * 5);
        case RenderOutputKind::web:
            return wholeBytes(kWebBytes);
        case RenderOutputKind::image:
        case RenderOutputKind::png:
            break;
    }
    return std::nullopt;
}

}  // namespace mirel::render::OutputStorageRequirement
