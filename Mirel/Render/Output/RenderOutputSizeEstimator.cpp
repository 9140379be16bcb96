#include "Mirel/Render/Output/RenderOutputSizeEstimator.h"

#include <cmath>

#include "Mirel/Render/Output/RenderSceneOutputSettings.h"

namespace mirel::render::RenderOutputSizeEstimator {

std::optional<std::int64_t> estimatedByteCount(RenderOutputKind kind,
                                               const RenderSceneOutputSettings& settings,
                                               double duration, bool hasTransparentBackground) {
    constexpr double kLossless = 0.22;
    const double pixels =
        static_cast<double>(settings.width) * static_cast<double>(settings.height);
    const double lossy = settings.quality * (settings.quality * 0.16) + 0.035;
    std::optional<double> estimate;
    if (isStillImage(kind)) {
        if (kind == RenderOutputKind::png) {
            estimate = pixels * kLossless;
        } else if (settings.stillImageFormat) {
            switch (*settings.stillImageFormat) {
                case RenderStillImageFormat::jpg:
                    estimate = pixels * lossy;
                    break;
                case RenderStillImageFormat::png:
                    estimate = pixels * kLossless;
                    break;
                case RenderStillImageFormat::gif:
                    estimate = pixels * 0.75;
                    break;
                case RenderStillImageFormat::tiff:
                    estimate = pixels * 2.2;
                    break;
            }
        }
    } else {
        if (!std::isfinite(duration) || duration <= 0) {
            return std::nullopt;
        }
        const auto frameCount = settings.frameCount(duration);
        if (!frameCount) {
            return std::nullopt;
        }
        const double frames = static_cast<double>(*frameCount);
        if (kind == RenderOutputKind::movie) {
            if (settings.movieCodec == RenderMovieCodec::proRes4444) {
                estimate = pixels * frames * 0.67;
            }
        } else if (kind == RenderOutputKind::imageSequence) {
            estimate = pixels * frames *
                       (settings.imageSequenceFormat == RenderImageSequenceFormat::png ? kLossless
                                                                                       : lossy);
        } else {
            const double factor = hasTransparentBackground ? kLossless : lossy;
            estimate = frames * 420 + pixels * frames * factor * 4 / 3;
        }
    }
    if (!estimate || !std::isfinite(*estimate) || *estimate < 0 ||
        *estimate >= 9.2233720368547758e18) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(std::ceil(*estimate));
}

}  // namespace mirel::render::RenderOutputSizeEstimator
