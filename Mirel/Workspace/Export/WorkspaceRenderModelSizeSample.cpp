// The measured size of a ProRes movie: the export's first frame, rendered by the preview renderer
// through the offline render session at the movie's size (or as near as the renderer goes),
// encoded once as a ProRes frame off the main thread; the estimate scales its bytes per pixel to
// the movie's size and frames.
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "Mirel/Render/Movie/ProResFrameSizeSampler.h"
#include "Mirel/Render/Output/FinalOutputColorSpace.h"
#include "Mirel/Render/Output/RenderFileURL.h"
#include "Mirel/Render/Preview/RenderMirelPreviewUseCase.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Workspace/Export/WorkspaceRenderModel.h"

namespace mirel::workspace {

namespace {

// The size the sample frame is rendered at: the movie's own, scaled down to fit the preview
// renderer's largest side. ProRes spends its bytes per block of pixels as the picture at that
// size needs them, so a frame much smaller than the movie measures detail the movie spreads
// over more pixels (a 640 x 360 still put 1080p movies at several times their size).
std::pair<std::int64_t, std::int64_t> proResSampleSize(std::int64_t movieWidth,
                                                       std::int64_t movieHeight) {
    constexpr double kLargestSide =
        static_cast<double>(render::RenderMirelPreviewUseCase::kMaximumSide);
    constexpr double kSmallestSide =
        static_cast<double>(render::RenderMirelPreviewUseCase::kMinimumSide);
    const double width = std::max<double>(static_cast<double>(movieWidth), 1);
    const double height = std::max<double>(static_cast<double>(movieHeight), 1);
    const double scale = std::min(1.0, kLargestSide / std::max(width, height));
    const auto side = [&](double length) {
        return static_cast<std::int64_t>(
            std::clamp(std::round(length * scale), kSmallestSide, kLargestSide));
    };
    return {side(width), side(height)};
}

}  // namespace

std::optional<std::string> WorkspaceRenderModel::proResSampleKey() const {
    if (configuration_->mode() != WorkspaceRenderMode::movie) {
        return std::nullopt;
    }
    const bool alpha = requiresAlphaPreservation();
    if (configuration_->settings(alpha).movieCodec != render::RenderMovieCodec::proRes4444) {
        return std::nullopt;
    }
    const WorkspaceRenderPreviewSelection selection(currentRevision(), deliveryPreviewTimeSeconds_,
                                                    configuration_->size());
    const auto [width, height] =
        proResSampleSize(configuration_->size().width, configuration_->size().height);
    return selection.requestID() + "_prores_" + std::to_string(width) + "x" +
           std::to_string(height) + (alpha ? "_alpha_" : "_opaque_") +
           currentDocument().canvas.colorSpace;
}

std::optional<double> WorkspaceRenderModel::measuredProResBytesPerPixel() const {
    const std::optional<std::string> key = proResSampleKey();
    if (!key || !proResSizeSample_ || proResSizeSample_->key != *key) {
        return std::nullopt;
    }
    return proResSizeSample_->bytesPerPixel;
}

void WorkspaceRenderModel::refreshProResSizeSample() {
    if (!isExportPresented_ || isRendering_ || !dependencies_.renderPreview) {
        return;
    }
    const std::optional<std::string> key = proResSampleKey();
    if (!key || (proResSizeSample_ && proResSizeSample_->key == *key) ||
        proResSampleInFlight_ == key) {
        return;
    }
    if (proResSampleStop_) {
        proResSampleStop_->request_stop();
    }
    proResSampleStop_ = std::make_shared<std::stop_source>();
    proResSampleInFlight_ = key;
    const bool alpha = requiresAlphaPreservation();
    const render::RenderSceneOutputSettings settings = configuration_->settings(alpha);
    const render::FinalOutputColorSpace colorSpace =
        render::finalOutputColorSpace(currentDocument().canvas.colorSpace);
    const WorkspaceRenderPreviewSelection selection(currentRevision(), deliveryPreviewTimeSeconds_,
                                                    configuration_->size());
    render::RenderMirelPreviewRequest request = previewRequest(selection);
    const auto [sampleWidth, sampleHeight] =
        proResSampleSize(configuration_->size().width, configuration_->size().height);
    request.requestID +=
        "_prores_" + std::to_string(sampleWidth) + "x" + std::to_string(sampleHeight);
    request.width = sampleWidth;
    request.height = sampleHeight;
    auto renderPreview = dependencies_.renderPreview;
    const std::stop_token stop = proResSampleStop_->get_token();
    support::runInBackground(
        this, work_.wrap([renderPreview, request, settings, colorSpace, alpha, stop] {
            const render::RenderMirelPreviewResult result = renderPreview(request, stop);
            if (result.frames.size() != 1) {
                return std::optional<double>();
            }
            const auto still = render::RenderFileURL::toPath(result.frames.front().outputURI);
            if (!still) {
                return std::optional<double>();
            }
            return render::ProResFrameSizeSampler::bytesPerPixel(*still, colorSpace, settings,
                                                                 alpha, stop);
        }),
        [this, key](support::Outcome<std::optional<double>> outcome) {
            if (proResSampleInFlight_ != key) {
                return;
            }
            proResSampleInFlight_.reset();
            // A failed measurement is remembered too, so it is not repeated for the same choice;
            // the estimate keeps the fixed factor.
            proResSizeSample_ =
                ProResSizeSample{*key, outcome.succeeded() ? outcome.get() : std::nullopt};
            Q_EMIT changed();
        });
}

}  // namespace mirel::workspace
