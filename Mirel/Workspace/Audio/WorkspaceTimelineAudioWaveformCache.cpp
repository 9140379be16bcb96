#include "Mirel/Workspace/Audio/WorkspaceTimelineAudioWaveformCache.h"

#include <exception>
#include <utility>

#include "Mirel/Support/Log.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Workspace/Audio/WorkspaceTimelineAudioWaveformSampler.h"

namespace mirel::workspace {

WorkspaceTimelineAudioWaveformCache& WorkspaceTimelineAudioWaveformCache::shared() {
    static WorkspaceTimelineAudioWaveformCache cache(
        [](const WorkspaceTimelineAudioWaveformRequest& request, std::stop_token stop) {
            return WorkspaceTimelineAudioWaveformSampler::samples(request.sourceURL,
                                                                  request.sourceDuration, stop);
        });
    return cache;
}

WorkspaceTimelineAudioWaveformCache::WorkspaceTimelineAudioWaveformCache(Sampler sampler)
    : sampler_(std::move(sampler)) {}

std::optional<std::vector<double>> WorkspaceTimelineAudioWaveformCache::cachedSamples(
    const std::string& key) {
    std::lock_guard lock(mutex_);
    const auto found = entries_.find(key);
    if (found == entries_.end())
        return std::nullopt;
    order_.splice(order_.end(), order_, found->second.position);
    return found->second.samples;
}

std::vector<double> WorkspaceTimelineAudioWaveformCache::samples(
    const WorkspaceTimelineAudioWaveformRequest& request, std::stop_token stop) {
    if (auto stored = cachedSamples(request.cacheKey))
        return std::move(*stored);
    std::vector<double> decoded;
    try {
        decoded = sampler_(request, stop);
    } catch (const support::OperationCancelled&) {
        return {};
    } catch (...) {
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
    store(request.cacheKey, decoded);
    return decoded;
}

void WorkspaceTimelineAudioWaveformCache::store(const std::string& key,
                                                std::vector<double> samples) {
    std::lock_guard lock(mutex_);
    const auto found = entries_.find(key);
    if (found != entries_.end()) {
        found->second.samples = std::move(samples);
        order_.splice(order_.end(), order_, found->second.position);
    } else {
        order_.push_back(key);
        entries_.emplace(key, Entry{std::move(samples), std::prev(order_.end())});
    }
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
