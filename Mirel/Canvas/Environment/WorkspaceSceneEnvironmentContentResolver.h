#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <utility>
#include <vector>

#include "Mirel/Canvas/Background/WorkspaceSceneProjectFile.h"
#include "Mirel/Canvas/Background/WorkspaceSceneSize.h"
#include "Mirel/Canvas/Environment/WorkspaceSceneEnvironmentContentKey.h"

namespace mirel::engine {
class Image;
}
namespace mirel::scene {
class EnvironmentPresetDescriptorProviding;
struct SceneEnvironmentSettings;
}  // namespace mirel::scene

namespace mirel::canvas {

class WorkspaceSceneEnvironmentImageLoader;

// Produces the image-based lighting picture of environment settings: gradients rendered at the
// resolver's raster size, an imported image composed at that size over opaque black, or an
// environment preset's own picture at its own size. Images are cached by content key, within a
// number of images and of bytes: beyond either, the least recently used let go first (never the
// newest, however large), each still found by its key for as long as anyone else holds it, so a
// picture in use is given again rather than made a second time. Calls are served one at a time;
// preset files are decoded on the resolver's image loader (always resolver first, then loader).
class WorkspaceSceneEnvironmentContentResolver {
public:
    // The raster and capacity of the full content (the canvas's preview resolver uses 160 x 80
    // and 180).
    static constexpr WorkspaceSceneSize kFullRasterSize{1024, 512};
    static constexpr std::size_t kFullCapacity = 8;
    // The bytes of pixels the cache keeps by itself: a few environment pictures.
    static constexpr std::size_t kMaximumCachedBytes = std::size_t{64} << 20;

    // How long a cached image stays.
    enum class Retention {
        // Until it leaves the cache.
        kept,
        // Only while someone else holds it (an export lets its picture go once prefiltered):
        // asked for again after that, it is made again.
        whileHeld,
    };

    // `presets` must outlive the resolver.
    WorkspaceSceneEnvironmentContentResolver(
        scene::EnvironmentPresetDescriptorProviding& presets,
        std::unique_ptr<WorkspaceSceneEnvironmentImageLoader> imageLoader,
        WorkspaceSceneSize rasterSize, std::size_t maximumCachedImageCount,
        Retention retention = Retention::kept,
        std::size_t maximumCachedBytes = kMaximumCachedBytes);
    // Keeps `presets` alive as long as the resolver (which the jobs reading it keep).
    WorkspaceSceneEnvironmentContentResolver(
        std::shared_ptr<scene::EnvironmentPresetDescriptorProviding> presets,
        std::unique_ptr<WorkspaceSceneEnvironmentImageLoader> imageLoader,
        WorkspaceSceneSize rasterSize, std::size_t maximumCachedImageCount,
        Retention retention = Retention::kept,
        std::size_t maximumCachedBytes = kMaximumCachedBytes);
    ~WorkspaceSceneEnvironmentContentResolver();
    WorkspaceSceneEnvironmentContentResolver(const WorkspaceSceneEnvironmentContentResolver&) =
        delete;
    WorkspaceSceneEnvironmentContentResolver& operator=(
        const WorkspaceSceneEnvironmentContentResolver&) = delete;

    // The lighting picture of the settings (an equirectangular panorama); null for a transparent
    // environment. Throws support::OperationCancelled when cancelled (nothing is cached then),
    // WorkspaceSceneEnvironmentContentError when the source gives no image, and the preset
    // provider's own failures unchanged.
    std::shared_ptr<engine::Image> image(const scene::SceneEnvironmentSettings& settings,
                                         const std::optional<WorkspaceSceneProjectFile>& imageFile,
                                         std::stop_token stop = {});

    // For a transparent environment with the reflection probe enabled, the picture of the preset
    // `presetID` (cached under its preset key); null otherwise, the probe then showing the
    // lighting picture. Fails as `image` does.
    std::shared_ptr<engine::Image> reflectionProbeImage(
        const scene::SceneEnvironmentSettings& settings, std::stop_token stop = {});

    // Cached keys from least to most recently used, those let go but still held by others
    // included (for inspection).
    std::vector<WorkspaceSceneEnvironmentContentKey> cachedKeys() const;

    // Decodes the pictures of presets and project files.
    WorkspaceSceneEnvironmentImageLoader& imageLoader() { return *imageLoader_; }

private:
    std::shared_ptr<engine::Image> imageLocked(const WorkspaceSceneEnvironmentContentKey& key,
                                               std::stop_token stop);
    std::shared_ptr<engine::Image> resolve(
        const WorkspaceSceneEnvironmentContentKey::Source& source, std::stop_token stop);
    void cache(const WorkspaceSceneEnvironmentContentKey& key,
               std::shared_ptr<engine::Image> image);
    void touchCache(const WorkspaceSceneEnvironmentContentKey& key);
    // Lets go of the least recently used images beyond the bounds, and forgets those let go
    // that nobody holds any longer.
    void trimCache();

    std::shared_ptr<scene::EnvironmentPresetDescriptorProviding> presetOwner_;  // may be null
    scene::EnvironmentPresetDescriptorProviding& presetProvider_;
    std::unique_ptr<WorkspaceSceneEnvironmentImageLoader> imageLoader_;
    WorkspaceSceneSize rasterSize_;
    std::size_t maximumCachedImageCount_;
    Retention retention_;
    std::size_t maximumCachedBytes_;
    mutable std::mutex mutex_;
    struct CachedImage {
        std::shared_ptr<engine::Image> kept;  // null when retained only while held
        std::weak_ptr<engine::Image> held;
        std::size_t bytes = 0;  // of its pixels
    };
    std::vector<std::pair<WorkspaceSceneEnvironmentContentKey, CachedImage>> cachedImages_;
    std::vector<WorkspaceSceneEnvironmentContentKey> cacheOrder_;
};

}  // namespace mirel::canvas
