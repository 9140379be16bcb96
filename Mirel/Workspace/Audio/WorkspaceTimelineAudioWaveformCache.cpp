/*
 * Keeps decoded waveforms in a least-recently-used store shared by two kinds of request. Both
 * samples() overloads wrap their sampler in a lambda and go through lookUp(), which tries the
 * store, decodes without holding the mutex and stores the result. order_ lists the keys from
 * oldest to newest use and entries_ maps each key to its samples and its place in that list; both
 * hold the same keys and change under mutex_.
 */
#include "Mirel/Workspace/Audio/WorkspaceTimelineAudioWaveformCache.h"

#include <exception>
#include <utility>

#include "Mirel/Support/Log.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Workspace/Audio/WorkspaceTimelineAudioWaveformSampler.h"
#include "Mirel/Workspace/Audio/WorkspaceTimelineVideoAudioWaveformSampler.h"

namespace mirel::workspace {

WorkspaceTimelineAudioWaveformCache& WorkspaceTimelineAudioWaveformCache::shared() {
    static WorkspaceTimelineAudioWaveformCache cache(
        [](const WorkspaceTimelineAudioWaveformRequest& request, std::stop_token stop) {
            return WorkspaceTimelineAudioWaveformSampler::samples(request.sourceURL,
                                                                  request.sourceDuration, stop);
        },
        [](const WorkspaceTimelineVideoAudioWaveformRequest& request, std::stop_token stop) {
            return WorkspaceTimelineVideoAudioWaveformSampler::samples(
                request.sourceURL, request.sourceStartSeconds, request.sourceDuration,
                request.expectedByteCount, stop);
        });
    return cache;
}

WorkspaceTimelineAudioWaveformCache::WorkspaceTimelineAudioWaveformCache(Sampler sampler,
                                                                         VideoSampler videoSampler)
    : sampler_(std::move(sampler)), videoSampler_(std::move(videoSampler)) {}

std::optional<std::vector<double>> WorkspaceTimelineAudioWaveformCache::cachedSamples(
    const std::string& key) {
    // Even a lookup needs the exclusive lock, because a hit reorders order_.
    std::lock_guard lock(mutex_);
    const auto found = entries_.find(key);
    if (found == entries_.end())
        return std::nullopt;
    // Splicing relinks the node without copying it, so the iterator kept in the entry stays valid.
    order_.splice(order_.end(), order_, found->second.position);
    return found->second.samples;
}

std::vector<double> WorkspaceTimelineAudioWaveformCache::samples(
    const WorkspaceTimelineAudioWaveformRequest& request, std::stop_token stop) {
    return lookUp(
        request.cacheKey, [&](std::stop_token token) { return sampler_(request, token); }, stop);
}

std::vector<double> WorkspaceTimelineAudioWaveformCache::samples(
    const WorkspaceTimelineVideoAudioWaveformRequest& request, std::stop_token stop) {
    return lookUp(
        request.cacheKey,
        [&](std::stop_token token) {
            // Thrown inside the decode callback, so lookUp() turns it into a logged failure and an
            // empty list.
            if (!videoSampler_)
                throw WorkspaceTimelineVideoAudioWaveformFailure();
            return videoSampler_(request, token);
        },
        stop);
}

std::vector<double> WorkspaceTimelineAudioWaveformCache::lookUp(
    const std::string& key, const std::function<std::vector<double>(std::stop_token)>& decode,
    std::stop_token stop) {
    // A stored waveform is returned even when stop has already been requested, since it costs no
    // decoding.
    if (auto stored = cachedSamples(key))
        return std::move(*stored);
    std::vector<double> decoded;
    try {
        decoded = decode(stop);
    } catch (const support::OperationCancelled&) {
        return {};
    } catch (...) {
        // An error raised after a stop request counts as a cancellation and is not logged.
        if (stop.stop_requested())
            return {};
        support::log(support::LogLevel::error, "TimelineWaveform",
                     "Timeline audio waveform decoding failed. " +
                         support::describeFailure(std::current_exception()));
        return {};
    }
    // A result that arrives after the caller gave up is dropped.
    if (stop.stop_requested())
        return {};
    // A successful decode that yields an empty list is stored too, so a silent video is not
    // decoded again while its entry lasts.
    store(key, decoded);
    return decoded;
}

void WorkspaceTimelineAudioWaveformCache::store(const std::string& key,
                                                std::vector<double> samples) {
    std::lock_guard lock(mutex_);
    const auto found = entries_.find(key);
    // Another thread may have stored this key during the decode. Pushing it again would leave two
    // list nodes for one map entry, so the existing node is moved instead.
    if (found != entries_.end()) {
        found->second.samples = std::move(samples);
        order_.splice(order_.end(), order_, found->second.position);
    } else {
        order_.push_back(key);
        entries_.emplace(key, Entry{std::move(samples), std::prev(order_.end())});
    }
    // With eight keys stored, a ninth makes the size 9 and the front key goes. The key just stored
    // sits at the back and survives. The map entry is erased first because the lookup reads the
    // key from the list node.
    while (order_.size() > kCapacity) {
        entries_.erase(order_.front());
        order_.pop_front();
    }
}

std::vector<std::string> WorkspaceTimelineAudioWaveformCache::keys() const {
    std::lock_guard lock(mutex_);
    return {order_.begin(), order_.end()};
}

}  // namespace mirel::workspace
