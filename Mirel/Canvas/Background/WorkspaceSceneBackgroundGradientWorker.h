#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <stop_token>
#include <utility>
#include <variant>
#include <vector>

#include "Mirel/Canvas/Background/WorkspaceSceneSize.h"
#include "Mirel/Scene/Background/SceneBackgroundColor.h"
#include "Mirel/Scene/Background/SceneGradientPresetBackgroundSettings.h"
#include "Mirel/Scene/Background/SceneLinearBackgroundSettings.h"
#include "Mirel/Scene/Background/SceneRadialBackgroundSettings.h"

namespace mirel::engine {
class Image;
}
namespace mirel::scene {
struct SceneBackgroundSettings;
}

namespace mirel::canvas {

// Renders gradient backgrounds and keeps the 12 most recently used images, keyed by the
// gradient-relevant settings and the rounded raster size. Calls are served one at a time.
class WorkspaceSceneBackgroundGradientWorker {
public:
    struct PresetContent {
        scene::SceneGradientPresetBackgroundSettings preset;
        // The fallback colour of a preset that is not built in.
        scene::SceneBackgroundColor color;
        friend bool operator==(const PresetContent&, const PresetContent&) = default;
    };
    using Content = std::variant<scene::SceneLinearBackgroundSettings,
                                 scene::SceneRadialBackgroundSettings, PresetContent>;

    struct Key {
        Content content;
        std::int64_t width = 0;
        std::int64_t height = 0;
        friend bool operator==(const Key&, const Key&) = default;
    };

    static constexpr std::size_t kCapacity = 12;

    // The cached image of the settings at that size, or a newly rendered one (cached when it
    // could be made). Nothing for other modes, sizes that are not finite, or a cancelled render.
    std::shared_ptr<engine::Image> image(const scene::SceneBackgroundSettings& settings,
                                         WorkspaceSceneSize rasterSize, std::stop_token stop = {});

    // Keys from least to most recently used (for inspection).
    std::vector<Key> cachedKeys() const;

private:
    void touch(const Key& key);

    mutable std::mutex mutex_;
    std::vector<std::pair<Key, std::shared_ptr<engine::Image>>> images_;
    std::vector<Key> order_;
};

}  // namespace mirel::canvas
