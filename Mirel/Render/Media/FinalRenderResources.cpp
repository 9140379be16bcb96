/*
 * Keeps video decoders open between frames of a render and hands them out from two caches. One
 * holds a decoder for each file path; the other groups files of equal content within a project, so
 * that files showing the same moment can use one decoder. Both caches drop the least recently used
 * entry beyond a limit, under one mutex that is not held while decoding. Each content group has
 * its own mutex, taken after the cache's is released. Environment images for reflections come from
 * a separate resolver.
 */
#include "Mirel/Render/Media/FinalRenderResources.h"

#include <algorithm>
#include <map>

#include "Mirel/Canvas/Environment/WorkspaceSceneEnvironmentContentResolver.h"
#include "Mirel/Canvas/Environment/WorkspaceSceneEnvironmentImageLoader.h"
#include "Mirel/Engine/Image.h"
#include "Mirel/Render/Media/BackgroundVideoSource.h"
#include "Mirel/Scene/Environment/SceneEnvironmentSettings.h"

namespace mirel::render {

using canvas::WorkspaceSceneEnvironmentContentResolver;

namespace {

std::filesystem::path resourcesVideoKey(const std::filesystem::path& file,
                                        const std::filesystem::path& packageRoot) {
    // Two spellings of one file must give one key: under "/p", both "media/./a.mov" and
    // "/p/media/a.mov" become "/p/media/a.mov". The normalisation works on the text alone and
    // resolves no links.
    return std::filesystem::absolute(file.is_absolute() ? file : packageRoot / file)
        .lexically_normal();
}

// The shared decoders' key: the content within one project.
std::string resourcesContentKey(const std::filesystem::path& packageRoot,
                                const std::string& content) {
    return std::filesystem::absolute(packageRoot).lexically_normal().string() + "\n" + content;
}

}  // namespace

// The decoders of the files of one content, and which one each file used last.
struct FinalRenderResources::SharedVideo {
    // Guards `decoderOf`. decoderFor does not lock it; its callers hold it from the choice of the
    // decoder through the decoding, so no other file's request moves the decoder in between.
    std::mutex mutex;
    // Keyed by the normalised path. Several files may point to the same decoder.
    std::map<std::filesystem::path, std::shared_ptr<BackgroundVideoSource>> decoderOf;

    // The decoder `file` reads from for a frame at `seconds`.
    std::shared_ptr<BackgroundVideoSource> decoderFor(const std::filesystem::path& file,
                                                      const std::filesystem::path& packageRoot,
                                                      double seconds, std::stop_token stop) {
        const auto own = decoderOf.find(file);
        std::shared_ptr<BackgroundVideoSource> mine =
            own == decoderOf.end() ? nullptr : own->second;
        std::shared_ptr<BackgroundVideoSource> chosen;
        // A distance of 0 means the decoder already holds the wanted frame. An empty distance,
        // meaning a seek, compares unequal to 0.
        if (mine && mine->readOnDistance(seconds) == 0.0) {
            chosen = mine;
        }
        // Next best is a decoder of another file with the same content that holds the frame
        // already; this is how files come to share one.
        for (const auto& entry : decoderOf) {
            if (!chosen && entry.second->readOnDistance(seconds) == 0.0) {
                chosen = entry.second;
            }
        }
        if (!chosen && mine) {
            const bool shared = std::any_of(decoderOf.begin(), decoderOf.end(), [&](const auto& e) {
                return e.first != file && e.second == mine;
            });
            // Its own decoder reads on or seeks for it; one it shares only reads on, so that
            // another file's frames are never sought away from under it.
            if (!shared || mine->readOnDistance(seconds)) {
                chosen = mine;
            }
        }
        if (!chosen) {
            chosen = std::make_shared<BackgroundVideoSource>(file, packageRoot, stop);
        }
        // Recorded only once a decoder is there: if opening throws, the file keeps its former
        // entry. A decoder that no file points to any more is released here, unless a caller still
        // holds it.
        decoderOf[file] = chosen;
        return chosen;
    }
};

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
    const std::filesystem::path key = resourcesVideoKey(file, packageRoot);
    {
        // The lock covers only the lookup, so opening a file below does not hold up requests for
        // others.
        std::lock_guard lock(mutex_);
        if (const auto found = backgroundVideosByURL_.find(key);
            found != backgroundVideosByURL_.end()) {
            touchBackgroundVideoCache(key);
            return found->second;
        }
    }
    // Two callers missing the same key at once each open a source; the one stored last stays
    // cached, and the other lives as long as its caller holds it. If opening throws, the cache is
    // unchanged.
    auto source = std::make_shared<BackgroundVideoSource>(key, packageRoot, stop);
    std::lock_guard lock(mutex_);
    cacheBackgroundVideoSource(source, key);
    return source;
}

std::shared_ptr<FinalRenderResources::SharedVideo> FinalRenderResources::sharedVideo(
    const std::filesystem::path& packageRoot, const std::string& content) {
    // Only the files of one project share: another project's copy of the content was not checked
    // by the render asking, and may have changed since its own.
    const std::string key = resourcesContentKey(packageRoot, content);
    std::lock_guard lock(mutex_);
    // The lookup inserts an empty pointer for a new key, filled just below.
    std::shared_ptr<SharedVideo>& entry = sharedVideosByContent_[key];
    if (!entry) {
        entry = std::make_shared<SharedVideo>();
    }
    // Moving the key to the back makes the front the least recently used. Were the limit two,
    // requests for a, b, a, c would leave the order b, a, c and drop b.
    std::erase(sharedVideoOrder_, key);
    sharedVideoOrder_.push_back(key);
    while (sharedVideoOrder_.size() > kMaximumCachedVideos) {
        // This drops only the cache's reference: a thread still decoding from the group keeps it
        // alive through its own pointer.
        sharedVideosByContent_.erase(sharedVideoOrder_.front());
        sharedVideoOrder_.erase(sharedVideoOrder_.begin());
    }
    return entry;
}

FinalVideoFrame FinalRenderResources::sharedVideoFrame(
    const std::filesystem::path& file, const std::filesystem::path& packageRoot,
    const std::string& content, double seconds, std::stop_token stop,
    std::optional<FinalVideoFrameRegion> region) {
    const std::shared_ptr<SharedVideo> shared = sharedVideo(packageRoot, content);
    // sharedVideo has released the cache's mutex by now, so a slow decode blocks only requests for
    // the same content.
    std::lock_guard lock(shared->mutex);
    const auto decoder =
        shared->decoderFor(resourcesVideoKey(file, packageRoot), packageRoot, seconds, stop);
    return decoder->frame(seconds, stop, region);
}

void FinalRenderResources::advanceSharedVideo(const std::filesystem::path& file,
                                              const std::filesystem::path& packageRoot,
                                              const std::string& content, double seconds,
                                              std::stop_token stop) {
    const std::shared_ptr<SharedVideo> shared = sharedVideo(packageRoot, content);
    std::lock_guard lock(shared->mutex);
    // Goes through the same choice as sharedVideoFrame and records the decoder for the file, so a
    // following frame request for that time finds it already in place.
    shared->decoderFor(resourcesVideoKey(file, packageRoot), packageRoot, seconds, stop)
        ->advance(seconds, stop);
}

// Without a time there is no frame to choose by, so any decoder of the content will do: the file's
// own, else the first in path order. A new one is opened only when the group has none.
std::shared_ptr<BackgroundVideoSource> FinalRenderResources::sharedVideoDecoder(
    const std::filesystem::path& file, const std::filesystem::path& packageRoot,
    const std::string& content, std::stop_token stop) {
    const std::shared_ptr<SharedVideo> shared = sharedVideo(packageRoot, content);
    std::lock_guard lock(shared->mutex);
    const std::filesystem::path key = resourcesVideoKey(file, packageRoot);
    if (const auto own = shared->decoderOf.find(key); own != shared->decoderOf.end()) {
        return own->second;
    }
    if (shared->decoderOf.empty()) {
        shared->decoderOf[key] = std::make_shared<BackgroundVideoSource>(key, packageRoot, stop);
    }
    // Another file's decoder is returned without being recorded for this file, whose next frame
    // request still makes its own choice.
    return shared->decoderOf.begin()->second;
}

std::size_t FinalRenderResources::sharedVideoDecoderCount(const std::filesystem::path& packageRoot,
                                                          const std::string& content) const {
    std::shared_ptr<SharedVideo> shared;
    {
        std::lock_guard lock(mutex_);
        // A plain lookup, so that counting neither creates a group nor changes the order of use.
        const auto found = sharedVideosByContent_.find(resourcesContentKey(packageRoot, content));
        if (found == sharedVideosByContent_.end()) {
            return 0;
        }
        shared = found->second;
    }
    std::lock_guard lock(shared->mutex);
    std::vector<const BackgroundVideoSource*> decoders;
    for (const auto& entry : shared->decoderOf) {
        decoders.push_back(entry.second.get());
    }
    // Files sharing a decoder repeat its pointer, and std::unique drops only neighbouring repeats,
    // hence the sort. Three files of which two share give 2.
    std::sort(decoders.begin(), decoders.end());
    return static_cast<std::size_t>(std::unique(decoders.begin(), decoders.end()) -
                                    decoders.begin());
}

std::shared_ptr<engine::Image> FinalRenderResources::reflectionProbeImage(
    const scene::SceneEnvironmentSettings& settings, std::stop_token stop) {
    // Only a transparent scene with the probe enabled gets an image here; the others get null.
    if (settings.mode != scene::SceneEnvironmentMode::transparent ||
        !settings.reflectionProbeEnabled) {
        return nullptr;
    }
    // The resolver goes by the mode, so a copy is switched to the preset mode to get the preset's
    // image while the caller's settings stay transparent.
    scene::SceneEnvironmentSettings preset = settings;
    preset.mode = scene::SceneEnvironmentMode::environmentPreset;
    return environmentContentResolver_->image(preset, std::nullopt, stop);
}

std::vector<std::filesystem::path> FinalRenderResources::cachedVideoKeys() const {
    std::lock_guard lock(mutex_);
    // A copy, least recently used first; the groups shared by content are not in it.
    return backgroundVideoCacheOrder_;
}

void FinalRenderResources::cacheBackgroundVideoSource(std::shared_ptr<BackgroundVideoSource> source,
                                                      const std::filesystem::path& key) {
    // The caller must hold `mutex_`. An entry already under the key is replaced, and the touch
    // keeps the key in the order just once.
    backgroundVideosByURL_[key] = std::move(source);
    touchBackgroundVideoCache(key);
    while (backgroundVideoCacheOrder_.size() > kMaximumCachedVideos) {
        backgroundVideosByURL_.erase(backgroundVideoCacheOrder_.front());
        backgroundVideoCacheOrder_.erase(backgroundVideoCacheOrder_.begin());
    }
}

void FinalRenderResources::touchBackgroundVideoCache(const std::filesystem::path& key) {
    // Needs `mutex_` held, too. Erasing first avoids a duplicate, which would later evict a key
    // still in use: touching a in a, b, c gives b, c, a.
    std::erase(backgroundVideoCacheOrder_, key);
    backgroundVideoCacheOrder_.push_back(key);
}

}  // namespace mirel::render
