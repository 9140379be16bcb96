// The output summaries the export views show: expected size and target data rate.

#include "Mirel/Workspace/Export/WorkspaceRenderModel.h"

#include "Mirel/Render/Output/RenderMovieCompressionModel.h"
#include "Mirel/Render/Output/RenderOutputSizeEstimator.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Workspace/Export/WorkspaceExportFormatting.h"

namespace mirel::workspace {

using render::RenderSceneOutputSettings;
using render::WorkspaceRenderSize;
namespace Format = WorkspaceExportFormatting;

std::optional<std::int64_t> WorkspaceRenderModel::estimatedOutputBytes() const {
    const bool alpha = requiresAlphaPreservation();
    const RenderSceneOutputSettings settings = configuration_->settings(alpha);
    return render::RenderOutputSizeEstimator::estimatedByteCount(outputKind(configuration_->mode()),
                                                                 settings, canvasDuration(), alpha);
}

QString WorkspaceRenderModel::outputSummary() const {
    const WorkspaceRenderSize size = configuration_->size();
    QString summary = Format::pixelSize(size.width, size.height) + QLatin1Char(' ') +
                      widgets::localized("workspace.export.pixels");
    if (configuration_->mode() == WorkspaceRenderMode::movie) {
        const RenderSceneOutputSettings settings =
            configuration_->settings(requiresAlphaPreservation());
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
    const std::int64_t bytesPerSecond =
        render::RenderMovieCompressionModel::averageBitRate(settings) / 8;
    return widgets::localized("workspace.export.targetBitRateAround") + QLatin1Char(' ') +
           Format::byteCount(bytesPerSecond, false) + QStringLiteral("/s");
}

}  // namespace mirel::workspace
