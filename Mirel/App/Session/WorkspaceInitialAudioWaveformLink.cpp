/*
 * Connects the loading overlay's waveform preparation to the timeline, so that both share one
 * decode. The link lives as a named child of the audio composition, where it can be found again
 * through the session. Changes of the audio model or the document lead to prepareIfNeeded, which
 * turns them into a request and hands it to the attached status. Queries from the timeline are
 * forwarded to that status, and its signals are passed on as changed. Everything depends on
 * attach: before it, the link reports that it is still preparing but has no samples to give.
 */
#include "Mirel/App/Session/WorkspaceInitialAudioWaveformLink.h"

#include <QCoreApplication>

#include "Mirel/Canvas/Live/Status/WorkspaceInitialResourceLoadStatus.h"
#include "Mirel/Support/MainThread.h"
#include "Mirel/Workspace/Audio/WorkspaceAudioComposition.h"
#include "Mirel/Workspace/Audio/WorkspaceAudioModel.h"
#include "Mirel/Workspace/Audio/WorkspaceTimelineAudioWaveformCache.h"
#include "Mirel/Workspace/Audio/WorkspaceTimelineAudioWaveformRequest.h"
#include "Mirel/Workspace/Session/WorkspaceDocumentStore.h"
#include "Mirel/Workspace/Session/WorkspaceSession.h"

namespace mirel::app {

namespace {

constexpr const char* kInitialWaveformLinkName = "workspace.audio.initialWaveformLink";

canvas::WorkspaceTimelineAudioWaveformRequest toStatusRequest(
    const workspace::WorkspaceTimelineAudioWaveformRequest& request) {
    return {request.cacheKey, request.sourceURL, request.sourceDuration};
}

// The process's waveform cache as the initial-load status asks it: decoded on a worker, the
// samples handed back on the main thread.
class CacheWaveformProvider final : public canvas::WorkspaceTimelineAudioWaveformProviding {
public:
    void samples(const canvas::WorkspaceTimelineAudioWaveformRequest& request,
                 std::function<void(std::vector<double>)> done) override {
        // Copied by value because the worker may run after this call has returned, when the
        // caller's request may be gone.
        const workspace::WorkspaceTimelineAudioWaveformRequest wanted{
            request.cacheKey, request.sourceURL, request.sourceDuration};
        support::runInBackground(
            QCoreApplication::instance(),
            [wanted] {
                return workspace::WorkspaceTimelineAudioWaveformCache::shared().samples(wanted);
            },
            [done = std::move(done)](support::Outcome<std::vector<double>> outcome) {
                // A failed decode still calls done, with an empty vector, so the requester is not
                // left waiting.
                done(outcome.succeeded() ? std::move(outcome.get()) : std::vector<double>{});
            });
    }
};

}  // namespace

canvas::WorkspaceTimelineAudioWaveformProviding&
WorkspaceInitialAudioWaveformLink::cacheProvider() {
    static CacheWaveformProvider provider;
    return provider;
}

WorkspaceInitialAudioWaveformLink& WorkspaceInitialAudioWaveformLink::install(
    workspace::WorkspaceSession& session, workspace::WorkspaceAudioComposition& audio) {
    // A repeated install returns the link already there, so the model and store signals are not
    // connected twice.
    if (auto* existing = of(session))
        return *existing;
    // The constructor passes the audio composition to QObject as parent, which deletes the link;
    // no caller may delete it.
    auto* link = new WorkspaceInitialAudioWaveformLink(session, audio);
    audio.timelineWaveform().setInitialWaveform(link);
    return *link;
}

WorkspaceInitialAudioWaveformLink* WorkspaceInitialAudioWaveformLink::of(
    workspace::WorkspaceSession& session) {
    auto* audio = workspace::WorkspaceAudioComposition::of(session);
    return audio == nullptr ? nullptr
                            : audio->findChild<WorkspaceInitialAudioWaveformLink*>(
                                  kInitialWaveformLinkName, Qt::FindDirectChildrenOnly);
}

WorkspaceInitialAudioWaveformLink::WorkspaceInitialAudioWaveformLink(
    workspace::WorkspaceSession& session, workspace::WorkspaceAudioComposition& audio)
    : QObject(&audio), session_(session), audio_(audio) {
    // Without this name the lookup in of() finds nothing, and install would create a second link.
    setObjectName(kInitialWaveformLinkName);
    connect(&audio_.audio(), &workspace::WorkspaceAudioModel::changed, this,
            &WorkspaceInitialAudioWaveformLink::prepareIfNeeded);
    connect(&session_.documentStore(), &workspace::WorkspaceDocumentStore::documentChanged, this,
            &WorkspaceInitialAudioWaveformLink::prepareIfNeeded);
}

void WorkspaceInitialAudioWaveformLink::attach(canvas::WorkspaceInitialResourceLoadStatus& status) {
    // A replaced status must no longer trigger changed here.
    if (status_)
        status_->disconnect(this);
    status_ = &status;
    attached_ = true;
    // Forgets what the previous status was given, so the new one receives the request even when it
    // is the same.
    prepared_.reset();
    connect(&status, &canvas::WorkspaceInitialResourceLoadStatus::preparingInitialResourcesChanged,
            this, &WorkspaceInitialAudioWaveformLink::changed);
    connect(&status, &canvas::WorkspaceInitialResourceLoadStatus::preparedAudioWaveformChanged,
            this, &WorkspaceInitialAudioWaveformLink::changed);
    // A window that goes away leaves the timeline to decode for itself.
    connect(&status, &QObject::destroyed, this, &WorkspaceInitialAudioWaveformLink::changed);
    prepareIfNeeded();
    // Needed even if nothing was prepared: setting attached_ can alone turn
    // isPreparingInitialResources from true to false.
    Q_EMIT changed();
}

void WorkspaceInitialAudioWaveformLink::prepareIfNeeded() {
    if (!status_ || !status_->isPreparingInitialResources())
        return;
    auto request = workspace::WorkspaceTimelineAudioWaveformRequest::make(
        audio_.audio(), session_.documentStore().document().canvas.duration);
    // The outer optional says whether anything was handed over, the inner one whether there is
    // audio. Without audio, the first call finds prepared_ empty and passes nullopt on; the second
    // finds an engaged prepared_ holding nullopt, equal to the request, and returns.
    if (prepared_ && *prepared_ == request)
        return;
    prepared_ = request;
    status_->prepareInitialAudioWaveform(request ? std::optional(toStatusRequest(*request))
                                                 : std::nullopt);
}

bool WorkspaceInitialAudioWaveformLink::isPreparingInitialResources() const {
    // Until a window attaches its status, its overlay is about to come up.
    if (!attached_)
        return true;
    // Once the status is destroyed the QPointer is null while attached_ stays true, so this gives
    // false and not the waiting answer above.
    return status_ && status_->isPreparingInitialResources();
}

bool WorkspaceInitialAudioWaveformLink::ownsInitialAudioWaveformRequest(
    const workspace::WorkspaceTimelineAudioWaveformRequest& request) const {
    return status_ && status_->ownsInitialAudioWaveformRequest(toStatusRequest(request));
}

std::optional<std::vector<double>> WorkspaceInitialAudioWaveformLink::preparedAudioWaveformSamples(
    const workspace::WorkspaceTimelineAudioWaveformRequest& request) const {
    if (!status_)
        return std::nullopt;
    return status_->preparedAudioWaveformSamples(toStatusRequest(request));
}

void WorkspaceInitialAudioWaveformLink::observeInitialAudioWaveform(
    const QObject* context, std::function<void()> onChange) {
    // Qt drops the connection when context is destroyed, so onChange is not called after that.
    connect(this, &WorkspaceInitialAudioWaveformLink::changed, context, std::move(onChange));
}

}  // namespace mirel::app
