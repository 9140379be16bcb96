#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "Mirel/Canvas/Sky/WorkspaceSceneSkyFactory.h"
#include "Mirel/Render/Media/FinalVideoFrame.h"
#include "Mirel/Scene/BackgroundMedia/SceneVideoPlaybackTimelineEvaluator.h"

namespace mirel::engine {
class Image;
}
namespace mirel::scene {
class EnvironmentPresetDescriptorProviding;
struct SceneEnvironmentSettings;
}  // namespace mirel::scene
namespace mirel::canvas {
class WorkspaceSceneEnvironmentContentResolver;
}

namespace mirel::render {

class BackgroundVideoSource;

// What offline render sessions share because it is costly to make and the same from one export
// to the next: the environment image resolver, the procedural sky factory and the decoders of
// background and screen videos (at most 8 open, least recently used dropped first). Calls are
// serialised.
class FinalRenderResources {
public:
    static constexpr std::size_t kMaximumCachedVideos = 8;

    // The environment resolver reads preset pictures through `presets`, which must outlive the
    // resources; it renders at 1024 x 512 and shares at most 8 images, each only while a session
    // holds it: a session lets its picture go once prefiltered, and the next one makes it again
    // (a preset is a small file).
    explicit FinalRenderResources(scene::EnvironmentPresetDescriptorProviding& presets);
    ~FinalRenderResources();
    FinalRenderResources(const FinalRenderResources&) = delete;
    FinalRenderResources& operator=(const FinalRenderResources&) = delete;

    // The cached or newly opened source of the video `file` below `packageRoot`; different
    // spellings of one path share an entry. A failed open is thrown and caches nothing. The
    // cache lock is not held while a file is opened, so two sessions asking at once may both
    // open it; the later insertion wins.
    std::shared_ptr<BackgroundVideoSource> backgroundVideoSource(
        const std::filesystem::path& file, const std::filesystem::path& packageRoot,
        std::stop_token stop = {});

    // The frame at `seconds` of the video `file` below `packageRoot` (see
    // BackgroundVideoSource::frame), for a caller that knows the file's bytes to be those of every
    // file given with the same `content` (a size and digest checked before the render). Files of
    // one content below one `packageRoot` (never another project's copies, which the render did
    // not check) showing the same frame at once share one decoder (its frame converted for each
    // caller's region), so a clip copied to several screens is decoded once: a file joins the
    // decoder of another when that one holds the frame it asks for, keeps its decoder while it
    // reads on, and gets one of its own when its decoder would seek back or far ahead for it
    // while another file shares it. Decoders no file uses are let go; the 8 contents used last are
    // kept. Calls for one content are serialised; a failed open is thrown and changes nothing.
    FinalVideoFrame sharedVideoFrame(const std::filesystem::path& file,
                                     const std::filesystem::path& packageRoot,
                                     const std::string& content, double seconds,
                                     std::stop_token stop = {},
                                     std::optional<FinalVideoFrameRegion> region = {});
    // Has the decoder sharedVideoFrame() would read from read on to `seconds` (see
    // BackgroundVideoSource::advance).
    void advanceSharedVideo(const std::filesystem::path& file,
                            const std::filesystem::path& packageRoot, const std::string& content,
                            double seconds, std::stop_token stop = {});
    // A decoder of `content` for questions about its track (range, frame shape): the file's own,
    // or any of the content's, opened for the file when the content has none. Not for frames.
    std::shared_ptr<BackgroundVideoSource> sharedVideoDecoder(
        const std::filesystem::path& file, const std::filesystem::path& packageRoot,
        const std::string& content, std::stop_token stop = {});
    // How many decoders the files of `content` below `packageRoot` use now.
    std::size_t sharedVideoDecoderCount(const std::filesystem::path& packageRoot,
                                        const std::string& content) const;

    // The reflection probe image of a transparent environment with the probe enabled: the image
    // of the environment preset it names. Null for any other environment, without asking the
    // resolver. Fails as the resolver does.
    std::shared_ptr<engine::Image> reflectionProbeImage(
        const scene::SceneEnvironmentSettings& settings, std::stop_token stop = {});

    // The environment lighting images of every session (serialises its own calls).
    canvas::WorkspaceSceneEnvironmentContentResolver& environmentContentResolver() {
        return *environmentContentResolver_;
    }

    // The procedural sky textures of every session; it has no cached texture at first and
    // serialises its own calls.
    canvas::WorkspaceSceneSkyFactory& skyFactory() { return skyFactory_; }

    // The cached keys, least recently used first.
    std::vector<std::filesystem::path> cachedVideoKeys() const;

private:
    void cacheBackgroundVideoSource(std::shared_ptr<BackgroundVideoSource> source,
                                    const std::filesystem::path& key);
    void touchBackgroundVideoCache(const std::filesystem::path& key);

    std::unique_ptr<canvas::WorkspaceSceneEnvironmentContentResolver> environmentContentResolver_;
    canvas::WorkspaceSceneSkyFactory skyFactory_;
    struct SharedVideo;
    std::shared_ptr<SharedVideo> sharedVideo(const std::filesystem::path& packageRoot,
                                             const std::string& content);

    mutable std::mutex mutex_;
    std::map<std::filesystem::path, std::shared_ptr<BackgroundVideoSource>> backgroundVideosByURL_;
    std::map<std::string, std::shared_ptr<SharedVideo>> sharedVideosByContent_;
    std::vector<std::string> sharedVideoOrder_;
    std::vector<std::filesystem::path> backgroundVideoCacheOrder_;
};

}  // namespace mirel::render
