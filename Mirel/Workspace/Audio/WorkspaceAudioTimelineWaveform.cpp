/*
 * Funnels model changes, timeline duration edits, news from the initial load and finished decodes
 * into refresh(), which recomputes everything from current state. It renews the request, then
 * looks for its samples, then builds the presentation. samples_, resolved_ and decoding_ describe
 * request_ and are reset together when it changes; while a decode runs, resolved_ is false.
 */
#include "Mirel/Workspace/Audio/WorkspaceAudioTimelineWaveform.h"

#include <utility>

#include "Mirel/Scene/Audio/SceneAudioTrack.h"
#include "Mirel/Support/MainThread.h"
#include "Mirel/Workspace/Audio/WorkspaceAudioModel.h"
#include "Mirel/Workspace/Audio/WorkspaceTimelineAudioWaveformCache.h"

namespace mirel::workspace {

WorkspaceAudioTimelineWaveform::WorkspaceAudioTimelineWaveform(
    WorkspaceAudioModel& audio, WorkspaceTimelineAudioWaveformCache* cache, QObject* parent)
    : QObject(parent),
      audio_(&audio),
      cache_(cache != nullptr ? *cache : WorkspaceTimelineAudioWaveformCache::shared()) {
    connect(&audio, &WorkspaceAudioModel::changed, this, &WorkspaceAudioTimelineWaveform::refresh);
    refresh();
}

WorkspaceAudioTimelineWaveform::~WorkspaceAudioTimelineWaveform() {
    // The decoding lambda captures the cache, the request and the stop source but not this object,
    // so it may still be running after destruction; the cache has to outlive it.
    if (decoding_)
        decoding_->request_stop();
}

void WorkspaceAudioTimelineWaveform::setTimelineDuration(double seconds) {
    if (timelineDuration_ == seconds)
        return;
    timelineDuration_ = seconds;
    refresh();
}

void WorkspaceAudioTimelineWaveform::setInitialWaveform(
    WorkspaceInitialAudioWaveformPreparing* initial) {
    if (initial_ == initial)
        return;
    // Destroying the context ends the previous source's callbacks. The new context is a child of
    // this object, so its callbacks also end with it.
    delete initialObservation_;
    initialObservation_ = nullptr;
    initial_ = initial;
    if (initial_) {
        initialObservation_ = new QObject(this);
        initial_->observeInitialAudioWaveform(initialObservation_, [this] { refresh(); });
    }
    refresh();
}

void WorkspaceAudioTimelineWaveform::refresh() {
    if (!audio_) {
        setPresentation(std::nullopt);
        return;
    }
    auto request = WorkspaceTimelineAudioWaveformRequest::make(*audio_, timelineDuration_);
    // Growing the timeline from 12 s to 18 s keeps the 20 s window of a long file, so the requests
    // are equal and samples or a running decode survive.
    if (request != request_) {
        if (decoding_) {
            decoding_->request_stop();
            decoding_.reset();
        }
        samples_.clear();
        resolved_ = false;
        request_ = request;
    }
    if (request_ && !resolved_ && !decoding_) {
        if (auto prepared =
                initial_ ? initial_->preparedAudioWaveformSamples(*request_) : std::nullopt) {
            samples_ = std::move(*prepared);
            resolved_ = true;
        } else if (initial_ && (initial_->isPreparingInitialResources() ||
                                initial_->ownsInitialAudioWaveformRequest(*request_))) {
            // The initial load computes this one; its samples come with its next change.
        } else if (auto stored = cache_.cachedSamples(request_->cacheKey)) {
            samples_ = std::move(*stored);
            resolved_ = true;
        } else {
            // The stop source doubles as the decode's identity: a completion whose pointer no
            // longer matches decoding_ belongs to an abandoned request and is ignored.
            auto stop = std::make_shared<std::stop_source>();
            decoding_ = stop;
            WorkspaceTimelineAudioWaveformCache* cache = &cache_;
            support::runInBackground(
                this,
                [cache, request = *request_, stop] {
                    return cache->samples(request, stop->get_token());
                },
                [this, stop](support::Outcome<std::vector<double>> outcome) {
                    if (decoding_ != stop)
                        return;
                    // Both flags must be settled before refresh() runs, or a failed decode would
                    // be started again at once. After a failure samples_ stays empty until the
                    // request changes.
                    decoding_.reset();
                    resolved_ = true;
                    if (outcome.succeeded())
                        samples_ = std::move(outcome.get());
                    refresh();
                });
        }
    }
    const auto& track = audio_->track();
    if (!track) {
        setPresentation(std::nullopt);
        return;
    }
    // A track without a usable request still gets a presentation, with no samples and a duration
    // of 0, so its mix remains visible.
    WorkspaceAudioWaveformPresentation presentation;
    presentation.samples = samples_;
    presentation.sourceDuration = request_ ? request_->sourceDuration : 0;
    const WorkspaceAudioMix mix = audio_->currentMix();
    presentation.volume = mix.volume;
    presentation.muted = mix.muted;
    presentation.loops = track->loop;
    setPresentation(std::move(presentation));
}

void WorkspaceAudioTimelineWaveform::setPresentation(
    std::optional<WorkspaceAudioWaveformPresentation> presentation) {
    if (presentation_ == presentation)
        return;
    // Stored before the signal, so slots that call presentation() read the new value.
    presentation_ = std::move(presentation);
    Q_EMIT changed();
}

}  // namespace mirel::workspace
