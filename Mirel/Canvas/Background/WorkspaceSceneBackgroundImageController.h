#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <utility>
#include <vector>

#include "Mirel/Canvas/Background/WorkspaceSceneProjectFile.h"
#include "Mirel/Canvas/Background/WorkspaceSceneSize.h"
#include "Mirel/Scene/Background/SceneBackgroundColor.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundMediaSettings.h"

namespace mirel::engine {
class Image;
}

namespace mirel::canvas {

class WorkspaceSceneBackgroundMediaRenderWorker;
class WorkspaceSceneWorkScheduling;

// Answers which raster to show for an image file and a presentation, decoding asynchronously in
// two passes: a preview decoded at no more than 256 pixels on a worker of its own, then the full
// raster on the shared render worker. The last four finished rasters are kept. Decoding failures
// are logged once ("Background image decoding failed.", category mirel.SceneBackgroundMedia) and
// reported through the frame handler without an image. Confined to the main thread.
class WorkspaceSceneBackgroundImageController {
public:
    using FrameHandler =
        std::function<void(std::shared_ptr<engine::Image>, const WorkspaceSceneProjectFile&,
                           const scene::SceneBackgroundMediaReference&)>;

    static constexpr double kPreviewLongEdge = 256;
    static constexpr std::size_t kCacheCapacity = 4;

    WorkspaceSceneBackgroundImageController(
        std::shared_ptr<WorkspaceSceneBackgroundMediaRenderWorker> renderWorker,
        WorkspaceSceneWorkScheduling& scheduler, FrameHandler frameHandler,
        std::function<void()> stateDidChange);
    ~WorkspaceSceneBackgroundImageController();
    WorkspaceSceneBackgroundImageController(const WorkspaceSceneBackgroundImageController&) =
        delete;
    WorkspaceSceneBackgroundImageController& operator=(
        const WorkspaceSceneBackgroundImageController&) = delete;

    // The image to show now: the current request's frame, a cached raster, or null while the
    // first pass of a new request runs. Only the media's reference and presentation are used.
    std::shared_ptr<engine::Image> update(const WorkspaceSceneProjectFile& file,
                                          const scene::SceneBackgroundMediaSettings& media,
                                          const scene::SceneBackgroundColor& backgroundColor,
                                          WorkspaceSceneSize rasterSize,
                                          std::optional<double> verticalScrollProgress);
    // Forgets the current request (the cache stays).
    void reset();

    bool hasFinishedCurrentRequest() const { return hasFinishedCurrentRequest_; }
    bool isDecoding() const { return task_.has_value(); }
    std::uint64_t generation() const { return generation_; }

private:
    struct Key {
        WorkspaceSceneProjectFile file;
        scene::SceneBackgroundMediaReference reference;
        scene::SceneBackgroundMediaPresentation presentation;
        scene::SceneBackgroundColor backgroundColor;
        WorkspaceSceneSize rasterSize;
        std::optional<double> verticalScrollProgress;
        friend bool operator==(const Key&, const Key&) = default;
    };

    void startDecoding(const Key& key);
    void cacheFrame(const Key& key, std::shared_ptr<engine::Image> image);

    std::shared_ptr<WorkspaceSceneBackgroundMediaRenderWorker> renderWorker_;
    WorkspaceSceneWorkScheduling& scheduler_;
    FrameHandler frameHandler_;
    std::function<void()> stateDidChange_;
    std::optional<Key> key_;
    std::shared_ptr<engine::Image> frame_;
    std::vector<std::pair<Key, std::shared_ptr<engine::Image>>> cachedFrames_;  // oldest first
    std::optional<std::stop_source> task_;
    std::uint64_t generation_ = 0;
    bool hasFinishedCurrentRequest_ = false;
    std::shared_ptr<WorkspaceSceneBackgroundImageController*> self_;
};

}  // namespace mirel::canvas
