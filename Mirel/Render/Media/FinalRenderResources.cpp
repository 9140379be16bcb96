#include "Mirel/Render/Media/FinalRenderResources.h"

#include <algorithm>

#include "Mirel/Canvas/Environment/WorkspaceSceneEnvironmentContentResolver.h"
#include "Mirel/Canvas/Environment/WorkspaceSceneEnvironmentImageLoader.h"
#include "Mirel/Engine/Image.h"
#include "Mirel/Render/Media/BackgroundVideoSource.h"
#include "Mirel/Scene/Environment/SceneEnvironmentSettings.h"

namespace mirel::render {

using canvas::WorkspaceSceneEnvironmentContentResolver;

FinalRenderResources::FinalRenderResources(scene::EnvironmentPresetDescriptorProviding& presets)
    : environmentContentResolver_(std::make_unique<WorkspaceSceneEnvironmentContentResolver>(
          presets, std::make_unique<canvas::WorkspaceSceneEnvironmentImageLoader>(),
          WorkspaceSceneEnvironmentContentResolver::kFullRasterSize,
          WorkspaceSceneEnvironmentContentResolver::kFullCapacity,
          WorkspaceSceneEnvironmentContentResolver::Retention::whileHeld)) {}

FinalRenderResources::~FinalRenderResources() = default;

std::shared_ptr<BackgroundVideoSource> FinalRenderResources::backgroundVideoSource(
    const std::filesystem::path& file, const std::filesystem::path& packageRoot,
    std::stop_token stop) {
    const std::filesystem::path key =
        std::filesystem::absolute(file.is_absolute() ? file : packageRoot / file)
            .lexically_normal();
    {
        std::lock_guard lock(mutex_);
        if (const auto found = backgroundVideosByURL_.find(key);
            found != backgroundVideosByURL_.end()) {
            touchBackgroundVideoCache(key);
            return found->second;
        }
    }
    auto source = std::make_shared<BackgroundVideoSource>(key, packageRoot, stop);
    std::lock_guard lock(mutex_);
    cacheBackgroundVideoSource(source, key);
    return source;
}

std::shared_ptr<engine::Image> FinalRenderResources::reflectionProbeImage(
    const scene::SceneEnvironmentSettings& settings, std::stop_token stop) {
    if (settings.mode != scene::SceneEnvironmentMode::transparent ||
        !settings.reflectionProbeEnabled) {
        return nullptr;
    }
    scene::SceneEnvironmentSettings preset = settings;
    preset.mode = scene::SceneEnvironmentMode::environmentPreset;
    return environmentContentResolver_->image(preset, std::nullopt, stop);
}

std::vector<std::filesystem::path> FinalRenderResources::cachedVideoKeys() const {
    std::lock_guard lock(mutex_);
    return backgroundVideoCacheOrder_;
}

void FinalRenderResources::cacheBackgroundVideoSource(std::shared_ptr<BackgroundVideoSource> source,
                                                      const std::filesystem::path& key) {
    backgroundVideosByURL_[key] = std::move(source);
    touchBackgroundVideoCache(key);
    while (backgroundVideoCacheOrder_.size() > kMaximumCachedVideos) {
        backgroundVideosByURL_.erase(backgroundVideoCacheOrder_.front());
        backgroundVideoCacheOrder_.erase(backgroundVideoCacheOrder_.begin());
    }
}

void FinalRenderResources::touchBackgroundVideoCache(const std::filesystem::path& key) {
    std::erase(backgroundVideoCacheOrder_, key);
    backgroundVideoCacheOrder_.push_back(key);
}

}  // namespace mirel::render
