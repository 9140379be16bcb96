#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

#include "Mirel/Canvas/Background/WorkspaceSceneSize.h"

namespace mirel::engine {
class Image;
}
namespace mirel::scene {
struct SceneBackgroundSettings;
}

namespace mirel::canvas {

class WorkspaceSceneBackgroundGradientWorker;
class WorkspaceSceneWorkScheduling;

// Shows a gradient background quickly: a 160-pixel preview first, then the requested size, each
// handed to `install` on the main thread; a newer `update` or `cancel` discards the older work.
// Confined to the main thread.
class WorkspaceSceneBackgroundProgressiveGradientController {
public:
    static constexpr double kPreviewLongEdge = 160;

    explicit WorkspaceSceneBackgroundProgressiveGradientController(
        WorkspaceSceneWorkScheduling& scheduler);
    ~WorkspaceSceneBackgroundProgressiveGradientController();
    WorkspaceSceneBackgroundProgressiveGradientController(
        const WorkspaceSceneBackgroundProgressiveGradientController&) = delete;
    WorkspaceSceneBackgroundProgressiveGradientController& operator=(
        const WorkspaceSceneBackgroundProgressiveGradientController&) = delete;

    // `install` receives the preview, then the full image; null when neither could be made (a
    // full image that fails after a preview installs nothing more). `completion` follows the last
    // step of a request that was not superseded.
    void update(const scene::SceneBackgroundSettings& settings, WorkspaceSceneSize rasterSize,
                std::function<void(std::shared_ptr<engine::Image>)> install,
                std::function<void()> completion);
    void cancel();

    bool isRunning() const { return task_.has_value(); }

private:
    std::shared_ptr<WorkspaceSceneBackgroundGradientWorker> previewWorker_;
    std::shared_ptr<WorkspaceSceneBackgroundGradientWorker> refinedWorker_;
    WorkspaceSceneWorkScheduling& scheduler_;
    std::optional<std::stop_source> task_;
    std::uint64_t generation_ = 0;
    std::shared_ptr<WorkspaceSceneBackgroundProgressiveGradientController*> self_;
};

}  // namespace mirel::canvas
