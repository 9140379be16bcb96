#pragma once

#include <QImage>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <unordered_map>
#include <vector>

#include "Mirel/Scene/Background/SceneGradientPresetDefinition.h"
#include "Mirel/Scene/Background/SceneGradientPresetID.h"

namespace mirel::scene {
class ListGradientPresetsUseCase;
}

namespace mirel::workspace {

// The small thumbnails of the built-in gradient presets, rendered once per preset per workspace
// and kept for its lifetime. Calls are serialised (one at a time), so two requests for the same
// uncached preset render it once; rendering runs on the caller's thread, which is never the main
// thread. Images cross threads as implicitly shared QImage values.
class WorkspaceGradientPresetThumbnailCache {
public:
    static constexpr int kWidth = 100;
    static constexpr int kHeight = 56;

    // The cached thumbnail, or one rendered now; nothing when `stop` is requested before or right
    // after rendering (then nothing is cached) or when the preset cannot be drawn.
    std::optional<QImage> image(const scene::SceneGradientPresetID& id, std::stop_token stop = {});
    // The thumbnail if it has been rendered already; never renders. Any thread.
    std::optional<QImage> cachedImage(const scene::SceneGradientPresetID& id) const;
    // How many presets have been rendered so far.
    std::size_t renderCount() const;

private:
    mutable std::mutex mutex_;
    std::unordered_map<scene::SceneGradientPresetID, QImage> images_;
    std::size_t renderCount_ = 0;
};

// The open workspace's 180 built-in gradient presets in listing order, with the thumbnail cache
// that every preset picker of the workspace shares. Built once per workspace; immutable.
class WorkspaceGradientPresetCatalog {
public:
    // Lists every preset through `listPresets` and resolves each to its built-in definition.
    // Throws the listing's ProjectOperationFailure, or "The gradient preset catalog could not be
    // resolved." when the list is not exactly the 180 built-in presets.
    explicit WorkspaceGradientPresetCatalog(const scene::ListGradientPresetsUseCase& listPresets);

    const std::vector<scene::SceneGradientPresetDefinition>& definitions() const {
        return definitions_;
    }
    WorkspaceGradientPresetThumbnailCache& thumbnails() const { return *thumbnails_; }
    std::shared_ptr<WorkspaceGradientPresetThumbnailCache> sharedThumbnails() const {
        return thumbnails_;
    }

    static constexpr std::size_t kPresetCount = 180;

private:
    std::vector<scene::SceneGradientPresetDefinition> definitions_;
    std::shared_ptr<WorkspaceGradientPresetThumbnailCache> thumbnails_;
};

}  // namespace mirel::workspace
