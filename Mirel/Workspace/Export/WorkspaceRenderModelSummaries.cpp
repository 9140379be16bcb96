// The output summaries the export views show: expected size and target data rate.

#include "Mirel/Workspace/Export/WorkspaceRenderModel.h"

#include <cmath>

#include "Mirel/Render/Output/RenderMovieCompressionModel.h"
#include "Mirel/Render/Output/RenderOutputSizeEstimator.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Workspace/Export/WorkspaceExportFormatting.h"

namespace mirel::workspace {

using render::RenderSceneOutputSettings;
using render::WorkspaceRenderSize;
namespace Format = WorkspaceExportFormatting;

// Bytes the export is expected to take, or nothing when that can't be told. A sample measured for
// exactly the current choice comes first; while there is none, or its measurement failed, the
// estimator's own figure is used.
std::optional<std::int64_t> WorkspaceRenderModel::estimatedOutputBytes() const {
    const bool alpha = requiresAlphaPreservation();
    const RenderSceneOutputSettings settings = configuration_->settings(alpha);
    const double duration = canvasDuration();
    if (const std::optional<double> measured = measuredProResBytesPerPixel()) {
        // The duration is tested before any frames are counted, so an empty or endless canvas
        // gives no estimate.
        const auto frames =
            std::isfinite(duration) && duration > 0 ? settings.frameCount(duration) : std::nullopt;
        if (!frames) {
            return std::nullopt;
        }
        // Multiplied as doubles, since the product could overflow an integer. At 1920 x 1080, 48
        // frames and 0.5 bytes per pixel it comes to 49,766,400 bytes.
        const double estimate = static_cast<double>(settings.width) *
                                static_cast<double>(settings.height) *
                                static_cast<double>(*frames) * *measured;
        // The upper bound is 2^63, the first double too large for std::int64_t; casting it or
        // anything above is undefined.
        if (!std::isfinite(estimate) || estimate < 0 || estimate >= 9.2233720368547758e18) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(std::ceil(estimate));
    }
    return render::RenderOutputSizeEstimator::estimatedByteCount(outputKind(configuration_->mode()),
                                                                 settings, duration, alpha);
}

QString WorkspaceRenderModel::outputSummary() const {
    const WorkspaceRenderSize size = configuration_->size();
    QString summary = Format::pixelSize(size.width, size.height) + QLatin1Char(' ') +
                      widgets::localized("workspace.export.pixels");
    if (configuration_->mode() == WorkspaceRenderMode::movie) {
        const RenderSceneOutputSettings settings =
            configuration_->settings(requiresAlphaPreservation());
        // A movie in another codec ends here with a fixed text, so the estimate below serves
        // ProRes 4444 movies and the modes other than movie.
        if (settings.movieCodec != render::RenderMovieCodec::proRes4444) {
            return summary + QStringLiteral(" \u00B7 ") +
                   widgets::localized("workspace.export.compressedMovieSize");
        }
    }
    if (const auto bytes = estimatedOutputBytes()) {
        summary += QLatin1Char(' ') + widgets::localized("workspace.export.around") +
                   QLatin1Char(' ') + Format::byteCount(*bytes);
    }
    return summary;
}

QString WorkspaceRenderModel::targetRateSummary() const {
    const RenderSceneOutputSettings settings =
        configuration_->settings(requiresAlphaPreservation());
    // Bits become whole bytes, the remainder dropped: 12,000,000 bits per second show as 1,500,000
    // bytes.
    const std::int64_t bytesPerSecond =
        render::RenderMovieCompressionModel::averageBitRate(settings) / 8;
    return widgets::localized("workspace.export.targetBitRateAround") + QLatin1Char(' ') +
           Format::byteCount(bytesPerSecond, false) + QStringLiteral("/s");
}

}  // namespace mirel::workspace
