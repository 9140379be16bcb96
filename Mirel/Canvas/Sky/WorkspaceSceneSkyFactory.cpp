/*
 * Serves sky cube maps from a one-entry cache; the mutex is held through lookup, rendering and
 * storing, so a request that waited behind one for the same key finds its texture ready.
 */
#include "Mirel/Canvas/Sky/WorkspaceSceneSkyFactory.h"

#include "Mirel/Canvas/Sky/WorkspaceSceneSkyCubeRenderer.h"
#include "Mirel/Engine/Image.h"

namespace mirel::canvas {

std::optional<WorkspaceSceneSkyTexture> WorkspaceSceneSkyFactory::texture(
    const WorkspaceSceneSkyTextureKey& key, std::stop_token stop) {
    const std::scoped_lock lock(mutex_);
    if (stop.stop_requested()) {
        return std::nullopt;
    }
    if (cached_ && cached_->key == key) {
        return cached_;
    }
    std::optional<engine::ImageData> cube =
        WorkspaceSceneSkyCubeRenderer::render(key, WorkspaceSceneSkyCubeRenderer::kFaceSize, stop);
    // A stop that arrives after the last face discards the finished cube too.
    if (!cube || stop.stop_requested()) {
        return std::nullopt;
    }
    cached_ = WorkspaceSceneSkyTexture{key, engine::Image::make(std::move(*cube))};
    return cached_;
}

void WorkspaceSceneSkyFactory::clearCache() {
    const std::scoped_lock lock(mutex_);
    cached_.reset();
}

}  // namespace mirel::canvas
