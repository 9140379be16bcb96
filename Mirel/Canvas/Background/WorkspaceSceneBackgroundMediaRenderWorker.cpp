/*
 * Brings a video frame or an image file to the renderer as upright 8-bit pixels and returns the
 * composed raster. Both paths hold the same mutex for the whole call, so a worker handles one
 * picture at a time. Pixels reduced on the way are passed on with their scale.
 */
#include "Mirel/Canvas/Background/WorkspaceSceneBackgroundMediaRenderWorker.h"

#include "Mirel/Canvas/Background/WorkspaceSceneBackgroundMediaRenderer.h"
#include "Mirel/Canvas/Background/WorkspaceSceneBackgroundVideoRenderRequest.h"
#include "Mirel/Support/PerformanceTrace.h"

namespace mirel::canvas {

std::optional<engine::ImageData> WorkspaceSceneBackgroundMediaRenderWorker::image(
    const WorkspaceSceneBackgroundVideoRenderRequest& request, std::stop_token stop) {
    const std::scoped_lock lock(mutex_);
    const support::PerformanceTraceSpan traced("media.video.compose");
    // Checked after the lock is taken, so a request cancelled while it waited its turn ends here.
    if (stop.stop_requested() || !request.frame) {
        return std::nullopt;
    }
    // An upright frame is composed from its own pixels, reduced before it is converted.
    const engine::ImageData& frame = *request.frame;
    // An upright frame with more pixels than the limit also takes the longer path below. The
    // product is formed in double to avoid int overflow.
    if (request.sourceTransform == WorkspaceSceneAffineTransform{} &&
        static_cast<double>(frame.width) * frame.height <=
            WorkspaceSceneBackgroundSourceImage::kMaximumTransformedPixels) {
        return WorkspaceSceneBackgroundMediaRenderer::image(
            frame, request.presentation, request.backgroundColor, request.rasterSize,
            request.verticalScrollProgress, stop);
    }
    // A turned frame is turned in its own pixels first, then composed as an upright one.
    const std::optional<WorkspaceSceneBackgroundTransformedFrame> upright =
        WorkspaceSceneBackgroundSourceImage::transformedFrame(frame, request.sourceTransform);
    if (!upright) {
        return std::nullopt;
    }
    return WorkspaceSceneBackgroundMediaRenderer::image(
        upright->image, request.presentation, request.backgroundColor, request.rasterSize,
        request.verticalScrollProgress, stop, upright->pixelScale);
}

// Cancellation shows in two ways: during decoding it throws, during composition it gives an empty
// result, so callers must handle both.
std::optional<engine::ImageData> WorkspaceSceneBackgroundMediaRenderWorker::image(
    const std::filesystem::path& file, const std::filesystem::path& packageRoot,
    const scene::SceneBackgroundMediaPresentation& presentation,
    const scene::SceneBackgroundColor& backgroundColor, WorkspaceSceneSize rasterSize,
    std::optional<double> verticalScrollProgress, std::stop_token stop,
    const WorkspaceSceneBackgroundImageDecoder::Limits& limits) {
    const std::scoped_lock lock(mutex_);
    const support::PerformanceTraceSpan traced("media.picture.compose");
    // Composed from the decoded 8-bit pixels, converted only as far as the composition needs.
    const std::optional<WorkspaceSceneBackgroundImageDecoder::Pixels> decoded =
        WorkspaceSceneBackgroundImageDecoder::decodePixels(file, packageRoot, stop, limits);
    if (!decoded) {
        return std::nullopt;
    }
    // The renderer multiplies the blur radius by this scale, so the blur keeps its look on a
    // reduced picture: a radius of 16 at scale 0.0625 becomes 1, before any further reduction by
    // the renderer.
    return WorkspaceSceneBackgroundMediaRenderer::image(
        decoded->image, presentation, backgroundColor, rasterSize, verticalScrollProgress, stop,
        decoded->pixelScale);
}

}  // namespace mirel::canvas
