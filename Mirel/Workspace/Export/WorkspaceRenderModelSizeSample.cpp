// The measured size of a ProRes movie: the preview still of the export's first frame, rendered
// by the preview renderer through the offline render session, encoded once as a ProRes frame
// off the main thread; the estimate scales its bytes per pixel to the movie's size and frames.
#include <cmath>

#include "Mirel/Render/Movie/ProResFrameSizeSampler.h"
#include "Mirel/Render/Output/FinalOutputColorSpace.h"
#include "Mirel/Render/Output/RenderFileURL.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Workspace/Export/WorkspaceRenderModel.h"

namespace mirel::workspace {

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
    return selection.requestID() + (alpha ? "_alpha_" : "_opaque_") +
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
    const render::RenderMirelPreviewRequest request = previewRequest(selection);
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
