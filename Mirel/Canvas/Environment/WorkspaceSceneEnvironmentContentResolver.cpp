/*
 * Turns environment settings into a lighting picture and remembers the result. A request becomes a
 * content key, which is looked up under the mutex; on a miss the picture is made according to the
 * key's variant and then cached. Two containers have to agree: cachedImages_ holds the entries and
 * cacheOrder_ the same keys from least to most recently used. An entry has a weak pointer
 * throughout and a strong one only while it counts against the limits, which is how a trimmed
 * picture can still be found while others use it.
 */
#include "Mirel/Canvas/Environment/WorkspaceSceneEnvironmentContentResolver.h"

#include <algorithm>

#include "Mirel/Canvas/Background/WorkspaceSceneBackgroundGradientRenderer.h"
#include "Mirel/Canvas/Background/WorkspaceSceneBackgroundImageDecoder.h"
#include "Mirel/Canvas/Background/WorkspaceSceneBackgroundMediaRenderer.h"
#include "Mirel/Canvas/Environment/WorkspaceSceneEnvironmentContentError.h"
#include "Mirel/Canvas/Environment/WorkspaceSceneEnvironmentImageLoader.h"
#include "Mirel/Engine/Image.h"
#include "Mirel/Scene/Background/SceneBackgroundSettings.h"
#include "Mirel/Scene/Background/SceneGradientPresetCatalog.h"
#include "Mirel/Scene/Environment/SceneEnvironmentSettings.h"
#include "Mirel/Scene/Library/EnvironmentPresetDescriptorProviding.h"
#include "Mirel/Support/MainThread.h"
#include "Mirel/Support/OperationCancelled.h"

namespace mirel::canvas {

namespace {

using Key = WorkspaceSceneEnvironmentContentKey;
using Resolver = WorkspaceSceneEnvironmentContentResolver;

[[noreturn]] void unavailable() {
    throw WorkspaceSceneEnvironmentContentError();
}

std::shared_ptr<engine::Image> gradientImage(const scene::SceneBackgroundSettings& settings,
                                             WorkspaceSceneSize rasterSize, std::stop_token stop) {
    std::optional<engine::ImageData> image =
        WorkspaceSceneBackgroundGradientRenderer::image(settings, rasterSize, stop);
    // Checked before the empty result, so that a render cut short by a stop is reported as
    // cancelled and not as unavailable content.
    support::throwIfCancelled(stop);
    if (!image) {
        unavailable();
    }
    return engine::Image::make(std::move(*image));
}

}  // namespace

// A null image loader is replaced by a default one, so imageLoader_ can be dereferenced without a
// check.
Resolver::WorkspaceSceneEnvironmentContentResolver(
    scene::EnvironmentPresetDescriptorProviding& presets,
    std::unique_ptr<WorkspaceSceneEnvironmentImageLoader> imageLoader,
    WorkspaceSceneSize rasterSize, std::size_t maximumCachedImageCount, Retention retention,
    std::size_t maximumCachedBytes)
    : presetProvider_(presets),
      imageLoader_(imageLoader ? std::move(imageLoader)
                               : std::make_unique<WorkspaceSceneEnvironmentImageLoader>()),
      rasterSize_(rasterSize),
      maximumCachedImageCount_(maximumCachedImageCount),
      retention_(retention),
      maximumCachedBytes_(maximumCachedBytes) {}

// Here `presets` must not be null, as it is dereferenced for the other constructor. Moving the
// pointer afterwards leaves the stored reference valid, since the provider itself stays where it
// is.
Resolver::WorkspaceSceneEnvironmentContentResolver(
    std::shared_ptr<scene::EnvironmentPresetDescriptorProviding> presets,
    std::unique_ptr<WorkspaceSceneEnvironmentImageLoader> imageLoader,
    WorkspaceSceneSize rasterSize, std::size_t maximumCachedImageCount, Retention retention,
    std::size_t maximumCachedBytes)
    : Resolver(*presets, std::move(imageLoader), rasterSize, maximumCachedImageCount, retention,
               maximumCachedBytes) {
    presetOwner_ = std::move(presets);
}

Resolver::~WorkspaceSceneEnvironmentContentResolver() {
    // The decoded environments weigh tens of megabytes: giving them back to the system takes
    // milliseconds, which a worker spends instead of the thread that let the resolver go.
    if (!cachedImages_.empty()) {
        // The job owns the moved vector and touches nothing else of the resolver, which may be
        // gone by the time it runs.
        support::detail::runOnWorker(
            [images = std::move(cachedImages_)]() mutable { images.clear(); });
    }
}

std::shared_ptr<engine::Image> Resolver::image(
    const scene::SceneEnvironmentSettings& settings,
    const std::optional<WorkspaceSceneProjectFile>& imageFile, std::stop_token stop) {
    support::throwIfCancelled(stop);
    // Held while the picture is made, not just during the lookup, so a second caller wanting the
    // same content waits and can then find it cached instead of making it twice.
    const std::scoped_lock lock(mutex_);
    return imageLocked(Key::make(settings, imageFile), stop);
}

std::shared_ptr<engine::Image> Resolver::reflectionProbeImage(
    const scene::SceneEnvironmentSettings& settings, std::stop_token stop) {
    if (settings.mode != scene::SceneEnvironmentMode::transparent ||
        !settings.reflectionProbeEnabled) {
        return nullptr;
    }
    // The copy is switched to preset mode so that its key equals the one a plain preset
    // environment gives, and both share one picture. The mutex is not taken here because `image`
    // locks it and it is not recursive.
    scene::SceneEnvironmentSettings preset = settings;
    preset.mode = scene::SceneEnvironmentMode::environmentPreset;
    return image(preset, std::nullopt, stop);
}

std::vector<Key> Resolver::cachedKeys() const {
    const std::scoped_lock lock(mutex_);
    return cacheOrder_;
}

std::shared_ptr<engine::Image> Resolver::imageLocked(const Key& key, std::stop_token stop) {
    if (std::holds_alternative<Key::Transparent>(key.source)) {
        return nullptr;
    }
    const auto cached = std::find_if(cachedImages_.begin(), cachedImages_.end(),
                                     [&](const auto& entry) { return entry.first == key; });
    if (cached != cachedImages_.end()) {
        // The weak pointer is tried only when the cache has let the picture go; locking it gives
        // null once the last outside holder is gone.
        std::shared_ptr<engine::Image> image =
            cached->second.kept ? cached->second.kept : cached->second.held.lock();
        if (image) {
            // One let go while others held it is kept again, as the newest.
            const bool keptAgain = retention_ == Retention::kept && !cached->second.kept;
            if (keptAgain) {
                cached->second.kept = image;
            }
            // Has to come before the trim, which spares the last key in the order. Otherwise the
            // picture just taken back could be the first one let go again.
            touchCache(key);
            if (keptAgain) {
                trimCache();
            }
            return image;
        }
        // Nobody holds the picture any longer: it is made again below.
        cachedImages_.erase(cached);
        // Removed from the order as well, so that a failure while making the picture again leaves
        // no key without an entry.
        std::erase(cacheOrder_, key);
    }
    std::shared_ptr<engine::Image> resolved = resolve(key.source, stop);
    // A stop that arrives while the picture is being made ends the call before anything is cached.
    support::throwIfCancelled(stop);
    cache(key, resolved);
    return resolved;
}

std::shared_ptr<engine::Image> Resolver::resolve(const Key::Source& source, std::stop_token stop) {
    if (const auto* linear = std::get_if<Key::Linear>(&source)) {
        scene::SceneBackgroundSettings background;
        background.mode = scene::SceneBackgroundMode::linear;
        background.linear = linear->settings;
        return gradientImage(background, rasterSize_, stop);
    }
    if (const auto* preset = std::get_if<Key::GradientPreset>(&source)) {
        // An unknown preset is turned down before any rendering starts.
        if (scene::SceneGradientPresetCatalog::definition(preset->settings.presetID) == nullptr) {
            unavailable();
        }
        scene::SceneBackgroundSettings background;
        background.mode = scene::SceneBackgroundMode::gradientPreset;
        background.gradientPreset = preset->settings;
        return gradientImage(background, rasterSize_, stop);
    }
    if (const auto* image = std::get_if<Key::Image>(&source)) {
        // The key may lack any of these fields, and the dereferences below rely on this check.
        // Only imported still images are accepted.
        if (!image->reference || !image->presentation || !image->url ||
            image->reference->kind != scene::SceneBackgroundMediaKind::image ||
            image->reference->origin != scene::SceneBackgroundMediaOrigin::importedFile ||
            stop.stop_requested()) {
            unavailable();
        }
        const std::optional<WorkspaceSceneBackgroundImageDecoder::Pixels> picture =
            WorkspaceSceneBackgroundImageDecoder::decodePixels(
                image->url->path, image->url->packageRoot, stop,
                WorkspaceSceneBackgroundImageDecoder::Limits{});
        if (!picture) {
            unavailable();
        }
        std::optional<engine::ImageData> composed = WorkspaceSceneBackgroundMediaRenderer::image(
            picture->image, *image->presentation, scene::SceneBackgroundColor{0, 0, 0, 1},
            rasterSize_, std::nullopt, stop, picture->pixelScale);
        support::throwIfCancelled(stop);
        if (!composed) {
            unavailable();
        }
        return engine::Image::make(std::move(*composed));
    }
    if (const auto* preset = std::get_if<Key::EnvironmentPreset>(&source)) {
        const std::optional<scene::EnvironmentPresetAssetDescriptor> descriptor =
            presetProvider_.loadEnvironmentPreset(preset->presetID, stop);
        if (!descriptor) {
            unavailable();
        }
        std::shared_ptr<engine::Image> picture =
            imageLoader_->load(descriptor->environmentURL, stop);
        if (!picture) {
            unavailable();
        }
        return picture;
    }
    // Transparent keys are answered in imageLocked and do not get this far. As the call does not
    // return, no value is needed here.
    unavailable();
}

void Resolver::cache(const Key& key, std::shared_ptr<engine::Image> image) {
    // The weak pointer and the snapshot are taken first because the strong pointer may be moved
    // into the entry below, leaving `image` empty.
    std::weak_ptr<engine::Image> held = image;
    const engine::Image::Snapshot pixels = image->snapshot();
    // A picture without pixel data counts as zero bytes, so only the image limit applies to it.
    const std::size_t bytes = pixels.data ? pixels.data->bytes.size() : 0;
    cachedImages_.emplace_back(
        key, CachedImage{retention_ == Retention::kept ? std::move(image) : nullptr, held, bytes});
    // Marking the key newest before trimming protects it from the limits. An entry without a
    // strong pointer also survives the trim, because the caller still holds the picture.
    touchCache(key);
    trimCache();
}

void Resolver::trimCache() {
    const auto entryOf = [this](const Key& key) {
        return std::find_if(cachedImages_.begin(), cachedImages_.end(),
                            [&](const auto& entry) { return entry.first == key; });
    };
    // Only pictures the cache itself keeps alive are counted. Under whileHeld there are none, so
    // the limits let nothing go.
    std::size_t count = 0;
    std::size_t bytes = 0;
    for (const auto& [key, cached] : cachedImages_) {
        count += cached.kept ? 1 : 0;
        bytes += cached.kept ? cached.bytes : 0;
    }
    // Oldest first, the newest always kept.
    for (std::size_t index = 0; index + 1 < cacheOrder_.size(); ++index) {
        // With a limit of 64 MiB and three pictures of 30 MiB, the total of 90 is too much;
        // letting the oldest go leaves 60 and the loop stops. A single picture of 100 MiB stays,
        // as the loop ends before the last key. Writing the bound as index + 1 also avoids
        // wrapping below zero when the order is empty.
        if (count <= maximumCachedImageCount_ && bytes <= maximumCachedBytes_) {
            break;
        }
        const auto entry = entryOf(cacheOrder_[index]);
        // Entries already let go were not counted above, so they must not be subtracted either.
        if (entry != cachedImages_.end() && entry->second.kept) {
            entry->second.kept.reset();
            --count;
            bytes -= entry->second.bytes;
        }
    }
    // Runs after the loop so that pictures it released, and that nobody else holds, are forgotten
    // in the same pass.
    std::erase_if(cachedImages_, [](const auto& entry) {
        return !entry.second.kept && entry.second.held.expired();
    });
    // The order follows the entries: a key goes once its entry is gone, which keeps the two
    // containers in step.
    std::erase_if(cacheOrder_, [&](const Key& key) { return entryOf(key) == cachedImages_.end(); });
}

// Moves a known key to the newest end or adds a new one, so each key appears once. The argument
// must not refer to an element of cacheOrder_, since erasing shifts the elements before the key is
// copied back in.
void Resolver::touchCache(const Key& key) {
    std::erase(cacheOrder_, key);
    cacheOrder_.push_back(key);
}

}  // namespace mirel::canvas
