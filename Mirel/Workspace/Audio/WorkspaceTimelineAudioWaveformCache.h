#pragma once

#include <cstddef>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <unordered_map>
#include <vector>

#include "Mirel/Workspace/Audio/WorkspaceTimelineAudioWaveformRequest.h"
#include "Mirel/Workspace/Audio/WorkspaceTimelineVideoAudioWaveformRequest.h"

namespace mirel::workspace {

// The waveforms of the process, by cache key: the eight most recently used sample lists, decoded
// on a miss, of the background music and of screen videos' own sound alike. The key alone decides
// what is returned, so the same music in another project or under another path reuses stored
// samples. Concurrent misses of one key are not joined: each decodes and the last to finish stores.
// Every call is safe from any thread; decoding runs on the caller's thread, outside the lock, so
// lookups are answered while a file is decoded.
class WorkspaceTimelineAudioWaveformCache {
public:
    static constexpr std::size_t kCapacity = 8;
    using Sampler = std::function<std::vector<double>(const WorkspaceTimelineAudioWaveformRequest&,
                                                      std::stop_token)>;
    using VideoSampler = std::function<std::vector<double>(
        const WorkspaceTimelineVideoAudioWaveformRequest&, std::stop_token)>;

    // The one cache of the process, decoding with WorkspaceTimelineAudioWaveformSampler and
    // WorkspaceTimelineVideoAudioWaveformSampler.
    static WorkspaceTimelineAudioWaveformCache& shared();

    explicit WorkspaceTimelineAudioWaveformCache(Sampler sampler, VideoSampler videoSampler = {});

    // The stored samples of `key` (marking it most recently used), without decoding.
    std::optional<std::vector<double>> cachedSamples(const std::string& key);
    // The samples of `request`: stored ones, or decoded now and stored. Never throws: a failed
    // decode is logged and gives an empty list, a cancelled one (also when `stop` fires after the
    // decode finished) gives an empty list silently; neither is stored. Blocks: call it away from
    // the main thread.
    std::vector<double> samples(const WorkspaceTimelineAudioWaveformRequest& request,
                                std::stop_token stop = {});
    // The same for a screen video's own sound; an empty list also means the video is silent.
    std::vector<double> samples(const WorkspaceTimelineVideoAudioWaveformRequest& request,
                                std::stop_token stop = {});
    // The stored keys, least recently used first.
    std::vector<std::string> keys() const;

private:
    std::vector<double> lookUp(const std::string& key,
                               const std::function<std::vector<double>(std::stop_token)>& decode,
                               std::stop_token stop);
    void store(const std::string& key, std::vector<double> samples);

    Sampler sampler_;
    VideoSampler videoSampler_;
    mutable std::mutex mutex_;
    std::list<std::string> order_;
    struct Entry {
        std::vector<double> samples;
        std::list<std::string>::iterator position;
    };
    std::unordered_map<std::string, Entry> entries_;
};

}  // namespace mirel::workspace
