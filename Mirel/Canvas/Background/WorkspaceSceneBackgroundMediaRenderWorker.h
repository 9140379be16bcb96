#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <stop_token>

#include "Mirel/Canvas/Background/WorkspaceSceneBackgroundImageDecoder.h"
#include "Mirel/Canvas/Background/WorkspaceSceneSize.h"
#include "Mirel/Engine/ImageData.h"

namespace mirel::scene {
struct SceneBackgroundColor;
struct SceneBackgroundMediaPresentation;
}  // namespace mirel::scene

namespace mirel::canvas {

struct WorkspaceSceneBackgroundVideoRenderRequest;

// Decoding and composition of background media off the main thread, one call at a time per
// worker (give previews a worker of their own so they never queue behind a full pass).
class WorkspaceSceneBackgroundMediaRenderWorker {
public:
    // The video frame turned upright by the track's transform and composed as the request says.
    // Nothing when cancelled, when the frame is missing or malformed, or when the transform is
    // singular.
    std::optional<engine::ImageData> image(
        const WorkspaceSceneBackgroundVideoRenderRequest& request, std::stop_token stop = {});

    // An image file of the project decoded (safe read, pixel cap) and composed. Nothing when the
    // file cannot be decoded or the composition gives no image; throws
    // support::OperationCancelled when cancelled while decoding.
    std::optional<engine::ImageData> image(
        const std::filesystem::path& file, const std::filesystem::path& packageRoot,
        const scene::SceneBackgroundMediaPresentation& presentation,
        const scene::SceneBackgroundColor& backgroundColor, WorkspaceSceneSize rasterSize,
        std::optional<double> verticalScrollProgress, std::stop_token stop = {},
        const WorkspaceSceneBackgroundImageDecoder::Limits& limits = {});

private:
    std::mutex mutex_;
};

}  // namespace mirel::canvas
