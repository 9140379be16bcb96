/*
 * Decides when the first-load overlay may end by combining three conditions: scene settled, audio
 * settled and, if awaited, a settled frame presented. Every report that changes a condition ends
 * in updateCompletion, which either ends the preparation, starts a timer for the rest of the
 * minimum time, or voids a timer already running. Once preparation has ended, the reporting
 * methods return early, while the prepared waveform stays readable. Generations and tokens make
 * outdated timers and waveform answers harmless.
 */
#include "Mirel/Canvas/Live/Status/WorkspaceInitialResourceLoadStatus.h"

#include "Mirel/Canvas/Background/WorkspaceSceneWorkScheduling.h"
#include "Mirel/Support/PerformanceTrace.h"

namespace mirel::canvas {

namespace {

// Wraps a callback so that it runs only while the object exists: the weak reference fails once the
// cell is freed, and the null check covers a cell that outlives its object.
template <typename Object>
auto guarded(const std::shared_ptr<Object*>& self, std::function<void(Object&)> body) {
    std::weak_ptr<Object*> weak = self;
    return [weak, body = std::move(body)] {
        const auto strong = weak.lock();
        if (strong && *strong != nullptr) {
            body(**strong);
        }
    };
}

}  // namespace

// The start time is read through clock_, so clock_ must stay declared before startedAt_ in the
// class; members are initialized in declaration order.
WorkspaceInitialResourceLoadStatus::WorkspaceInitialResourceLoadStatus(
    WorkspaceSceneWorkScheduling& scheduler, WorkspaceTimelineAudioWaveformProviding* waveforms,
    Clock clock, QObject* parent)
    : QObject(parent),
      scheduler_(scheduler),
      waveforms_(waveforms),
      clock_(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); })),
      startedAt_(clock_()),
      self_(std::make_shared<WorkspaceInitialResourceLoadStatus*>(this)) {}

WorkspaceInitialResourceLoadStatus::~WorkspaceInitialResourceLoadStatus() {
    *self_ = nullptr;
}

void WorkspaceInitialResourceLoadStatus::setPreparing(bool preparing) {
    if (isPreparing_ == preparing) {
        return;
    }
    isPreparing_ = preparing;
    if (!preparing) {
        support::PerformanceTrace::markOnce("canvas.loading.ended");
    }
    Q_EMIT preparingInitialResourcesChanged(preparing);
}

// A presented frame matters only while one is awaited; without a canvas on screen, scene and audio
// alone decide.
bool WorkspaceInitialResourceLoadStatus::isComplete() const {
    return sceneSettled_ && audioSettled_ && (!settledFrameAwaited_ || settledFramePresented_);
}

void WorkspaceInitialResourceLoadStatus::updateCompletion() {
    if (!isPreparing_) {
        return;
    }
    if (!isComplete()) {
        // Forgetting the generation voids a running timer, so a condition lost during the wait
        // keeps the overlay up.
        completionGeneration_.reset();
        return;
    }
    // A timer is already waiting for this completion; further reports neither restart nor extend
    // it.
    if (completionGeneration_) {
        return;
    }
    // Counted from construction, not from completion. Complete at 200 ms waits 450 ms; if it is
    // lost at 300 ms and regained at 400 ms, a new timer waits 250 ms and only that one matches.
    const auto remaining = kMinimumOverlayTime - (clock_() - startedAt_);
    if (remaining <= std::chrono::steady_clock::duration::zero()) {
        setPreparing(false);
        return;
    }
    const std::uint64_t generation = ++generation_;
    completionGeneration_ = generation;
    scheduler_.performOnMainThreadAfter(
        std::chrono::ceil<std::chrono::milliseconds>(remaining),
        guarded<WorkspaceInitialResourceLoadStatus>(
            self_, [generation](WorkspaceInitialResourceLoadStatus& status) {
                if (status.completionGeneration_ != generation) {
                    return;
                }
                status.completionGeneration_.reset();
                if (status.isComplete()) {
                    status.setPreparing(false);
                }
            }));
}

void WorkspaceInitialResourceLoadStatus::setSceneResourcesSettled(bool settled) {
    if (!isPreparing_) {
        return;
    }
    // Only the last value before the flush is kept: true followed by false in one turn applies
    // just false.
    queuedSceneSettlement_ = settled;
    if (flushScheduled_) {
        return;
    }
    flushScheduled_ = true;
    scheduler_.performOnMainThread(guarded<WorkspaceInitialResourceLoadStatus>(
        self_, [](WorkspaceInitialResourceLoadStatus& status) {
            status.flushScheduled_ = false;
            if (const auto value = status.queuedSceneSettlement_) {
                status.queuedSceneSettlement_.reset();
                status.sceneSettled_ = *value;
                if (!*value) {
                    // A frame drawn before the scene unsettled no longer shows it as it will be.
                    status.settledFramePresented_ = false;
                }
                status.updateCompletion();
            }
        }));
}

// Ceasing to wait can itself complete the load, for example when the canvas is hidden after scene
// and audio have settled.
void WorkspaceInitialResourceLoadStatus::setSettledFramePresentationAwaited(bool awaited) {
    if (!isPreparing_ || settledFrameAwaited_ == awaited) {
        return;
    }
    settledFrameAwaited_ = awaited;
    updateCompletion();
}

// Remembered even while no frame is awaited, so a later wait is already met unless the scene has
// unsettled in between.
void WorkspaceInitialResourceLoadStatus::settledFramePresented() {
    if (!isPreparing_ || settledFramePresented_) {
        return;
    }
    settledFramePresented_ = true;
    updateCompletion();
}

void WorkspaceInitialResourceLoadStatus::prepareInitialAudioWaveform(
    std::optional<WorkspaceTimelineAudioWaveformRequest> request) {
    if (!isPreparing_) {
        return;
    }
    // The new token makes answers to an earlier request stale. All state is reset before samples
    // are requested, so an answer delivered during that call is handled correctly too.
    const WorkspaceCanvasToken token = makeWorkspaceCanvasToken();
    audioToken_ = token;
    hasConfiguredInitialAudio_ = true;
    initialAudioRequest_ = request;
    if (prepared_) {
        prepared_.reset();
        Q_EMIT preparedAudioWaveformChanged();
    }
    audioSettled_ = false;
    updateCompletion();

    auto finish = [weak = std::weak_ptr<WorkspaceInitialResourceLoadStatus*>(self_), token,
                   request](std::vector<double> samples) {
        const auto strong = weak.lock();
        if (!strong || *strong == nullptr) {
            return;
        }
        WorkspaceInitialResourceLoadStatus& status = **strong;
        if (!status.isPreparing_ || status.audioToken_ != token) {
            return;
        }
        // Without a request the audio counts as settled but nothing is published as prepared.
        if (request) {
            status.prepared_ = WorkspacePreparedInitialAudioWaveform{*request, std::move(samples)};
            Q_EMIT status.preparedAudioWaveformChanged();
        }
        status.audioSettled_ = true;
        status.updateCompletion();
    };
    if (request && waveforms_ != nullptr) {
        waveforms_->samples(*request, std::move(finish));
    } else {
        // With no provider the request is answered at once with an empty sample list, so the
        // overlay does not wait for audio.
        finish({});
    }
}

// Stays true for the last configured request even after the overlay has ended; false before any
// configuration or when there was no request.
bool WorkspaceInitialResourceLoadStatus::ownsInitialAudioWaveformRequest(
    const WorkspaceTimelineAudioWaveformRequest& request) const {
    return hasConfiguredInitialAudio_ && initialAudioRequest_ && *initialAudioRequest_ == request;
}

std::optional<std::vector<double>> WorkspaceInitialResourceLoadStatus::preparedAudioWaveformSamples(
    const WorkspaceTimelineAudioWaveformRequest& request) const {
    if (prepared_ && prepared_->request == request) {
        return prepared_->samples;
    }
    // Nullopt means nothing is prepared for this request, which differs from a prepared but empty
    // list.
    return std::nullopt;
}

}  // namespace mirel::canvas
