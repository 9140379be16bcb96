#include "Mirel/Canvas/Background/WorkspaceSceneBackgroundMediaRenderWorker.h"

#include "Mirel/Canvas/Background/WorkspaceSceneBackgroundMediaRenderer.h"
#include "Mirel/Canvas/Background/WorkspaceSceneBackgroundVideoRenderRequest.h"

namespace mirel::canvas {

std::optional<engine::ImageData> WorkspaceSceneBackgroundMediaRenderWorker::image(
    const WorkspaceSceneBackgroundVideoRenderRequest& request, std::stop_token stop) {
    const std::scoped_lock lock(mutex_);
    if (stop.stop_requested() || !request.frame) {
        return std::nullopt;
    }
    // An upright frame is composed from its own pixels, reduced before it is converted.
    const engine::ImageData& frame = *request.frame;
    if (request.sourceTransform == WorkspaceSceneAffineTransform{} &&
        static_cast<double>(frame.width) * frame.height <=
            WorkspaceSceneBackgroundSourceImage::kMaximumTransformedPixels) {
        return WorkspaceSceneBackgroundMediaRenderer::image(
            frame, request.presentation, request.backgroundColor, request.rasterSize,
            request.verticalScrollProgress, stop);
    }
    std::optional<WorkspaceSceneBackgroundSourceImage> upright =
        WorkspaceSceneBackgroundSourceImage::fromImageData(*request.frame);
    if (!upright || !upright->transform(request.sourceTransform)) {
        return std::nullopt;
    }
    return WorkspaceSceneBackgroundMediaRenderer::image(*upright, request.presentation,
                                                        request.backgroundColor, request.rasterSize,
                                                        request.verticalScrollProgress, stop);
}

std::optional<engine::ImageData> WorkspaceSceneBackgroundMediaRenderWorker::image(
    const std::filesystem::path& file, const std::filesystem::path& packageRoot,
    const scene::SceneBackgroundMediaPresentation& presentation,
    const scene::SceneBackgroundColor& backgroundColor, WorkspaceSceneSize rasterSize,
    std::optional<double> verticalScrollProgress, std::stop_token stop,
    const WorkspaceSceneBackgroundImageDecoder::Limits& limits) {
    const std::scoped_lock lock(mutex_);
    const std::optional<WorkspaceSceneBackgroundSourceImage> source =
        WorkspaceSceneBackgroundImageDecoder::decode(file, packageRoot, stop, limits);
    if (!source) {
        return std::nullopt;
    }
    return WorkspaceSceneBackgroundMediaRenderer::image(*source, presentation, backgroundColor,
                                                        rasterSize, verticalScrollProgress, stop);
}

}  // namespace mirel::canvas
