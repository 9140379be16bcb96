/*
 * Hands out gradient images from a small cache and renders those it lacks. The key holds just the
 * settings that the current mode uses plus the rounded size. Lookup, rendering and eviction all
 * run under one lock, and `order_` lists the keys from least to most recently used.
 */
#include "Mirel/Canvas/Background/WorkspaceSceneBackgroundGradientWorker.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "Mirel/Canvas/Background/WorkspaceSceneBackgroundGradientRenderer.h"
#include "Mirel/Engine/Image.h"
#include "Mirel/Scene/Background/SceneBackgroundSettings.h"

namespace mirel::canvas {

namespace {

using Worker = WorkspaceSceneBackgroundGradientWorker;

// Settings of inactive modes stay out of the key, so editing the radial colours does not
// invalidate a linear image. The plain colour goes in with a preset because an unknown preset is
// painted with it.
std::optional<Worker::Content> content(const scene::SceneBackgroundSettings& settings) {
    switch (settings.mode) {
        case scene::SceneBackgroundMode::linear:
            return Worker::Content{settings.linear};
        case scene::SceneBackgroundMode::radial:
            return Worker::Content{settings.radial};
        case scene::SceneBackgroundMode::gradientPreset:
            return Worker::Content{Worker::PresetContent{settings.gradientPreset, settings.color}};
        default:
            return std::nullopt;
    }
}

// Rounds as the renderer does, so widths 1919.6 and 1920.2 share one entry.
std::optional<std::int64_t> rounded(double value) {
    // Sizes beyond what a raster may have never render; keep them out of the integer range.
    constexpr double kLimit = 1e15;
    if (!std::isfinite(value) || std::abs(value) > kLimit) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(std::round(value));
}

}  // namespace

std::shared_ptr<engine::Image> Worker::image(const scene::SceneBackgroundSettings& settings,
                                             WorkspaceSceneSize rasterSize, std::stop_token stop) {
    std::optional<Content> gradientContent = content(settings);
    const std::optional<std::int64_t> width = rounded(rasterSize.width);
    const std::optional<std::int64_t> height = rounded(rasterSize.height);
    if (!gradientContent || !width || !height) {
        return nullptr;
    }
    const Key key{std::move(*gradientContent), *width, *height};

    // Held during rendering too: a second caller wanting the same image waits, then finds it
    // cached.
    const std::scoped_lock lock(mutex_);
    const auto cached = std::find_if(images_.begin(), images_.end(),
                                     [&](const auto& entry) { return entry.first == key; });
    if (cached != images_.end()) {
        touch(key);
        return cached->second;
    }
    std::optional<engine::ImageData> rendered =
        WorkspaceSceneBackgroundGradientRenderer::image(settings, rasterSize, stop);
    // A refused or stopped render is not stored, so the next request tries again.
    if (!rendered) {
        return nullptr;
    }
    auto image = engine::Image::make(std::move(*rendered));
    images_.emplace_back(key, image);
    touch(key);
    while (order_.size() > kCapacity) {
        // Copied, because erasing the front of `order_` would leave a reference to it dangling
        // before `images_` is searched.
        const Key evicted = order_.front();
        order_.erase(order_.begin());
        std::erase_if(images_, [&](const auto& entry) { return entry.first == evicted; });
    }
    return image;
}

std::vector<Worker::Key> Worker::cachedKeys() const {
    const std::scoped_lock lock(mutex_);
    return order_;
}

// The caller must hold `mutex_`. Removing the key before appending it keeps each key in `order_`
// once, which the capacity check relies on.
void Worker::touch(const Key& key) {
    std::erase(order_, key);
    order_.push_back(key);
}

}  // namespace mirel::canvas
