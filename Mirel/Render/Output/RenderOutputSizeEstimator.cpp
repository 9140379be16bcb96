/*
 * Estimates the byte size of an output as pixels times a bytes-per-pixel factor chosen by kind and
 * format. Animated kinds also multiply by the frame count that the settings derive from the
 * duration. A branch without a factor leaves the estimate empty, and the check at the end turns
 * that into nothing.
 */
#include "Mirel/Render/Output/RenderOutputSizeEstimator.h"

#include <cmath>

#include "Mirel/Render/Output/RenderSceneOutputSettings.h"

namespace mirel::render::RenderOutputSizeEstimator {

std::optional<std::int64_t> estimatedByteCount(RenderOutputKind kind,
                                               const RenderSceneOutputSettings& settings,
                                               double duration, bool hasTransparentBackground) {
    constexpr double kLossless = 0.22;
    constexpr double kProResBytesPerPixel = 0.24;
    const double pixels =
        static_cast<double>(settings.width) * static_cast<double>(settings.height);
    // Bytes per pixel of lossy formats, growing with the square of quality. At 0.8 it is 0.64 *
    // 0.16 + 0.035 = 0.1374, so a 1920 x 1080 jpg comes to 284,913 bytes.
    const double lossy = settings.quality * (settings.quality * 0.16) + 0.035;
    std::optional<double> estimate;
    if (isStillImage(kind)) {
        // The png kind ignores stillImageFormat; the other still kind depends on it and gets no
        // estimate when it is absent.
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
                // What the ProRes 4444 encoder here writes for a device scene at 1080p: about
                // 0.18 (transparent) to 0.22 (gradient) bytes per pixel and frame, far below the
                // format's nominal 0.67. The export panel replaces it with a measured frame.
                estimate = pixels * frames * kProResBytesPerPixel;
            }
        } else if (kind == RenderOutputKind::imageSequence) {
            estimate = pixels * frames *
                       (settings.imageSequenceFormat == RenderImageSequenceFormat::png ? kLossless
                                                                                       : lossy);
        } else {
            const double factor = hasTransparentBackground ? kLossless : lossy;
            // 420 bytes of overhead per frame, then the image bytes enlarged by a third. The
            // product is already a double when it meets 4 / 3, so no integer division takes place.
            estimate = frames * 420 + pixels * frames * factor * 4 / 3;
        }
    }
    // The upper bound is 2^63, the first double beyond int64. Converting such a value, or a NaN,
    // to an integer would be undefined, so this must precede the cast.
    if (!estimate || !std::isfinite(*estimate) || *estimate < 0 ||
        *estimate >= 9.2233720368547758e18) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(std::ceil(*estimate));
}

}  // namespace mirel::render::RenderOutputSizeEstimator
