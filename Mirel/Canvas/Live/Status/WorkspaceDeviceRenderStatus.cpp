/*
 * Turns load reports into a per-instance state map. Each report becomes an event; the first one
 * queued schedules a flush, and applying an event changes the map and signals listeners. Key and
 * token travel with every event, so a fail or clear counts only if it belongs to the load
 * currently recorded. A clear may first wait on a timer. Scheduled callbacks reach the object
 * through a shared cell that the destructor nulls.
 */
#include "Mirel/Canvas/Live/Status/WorkspaceDeviceRenderStatus.h"

#include "Mirel/Canvas/Background/WorkspaceSceneWorkScheduling.h"

namespace mirel::canvas {

WorkspaceDeviceRenderStatus::WorkspaceDeviceRenderStatus(WorkspaceSceneWorkScheduling& scheduler,
                                                         Clock clock, QObject* parent)
    : QObject(parent),
      scheduler_(scheduler),
      clock_(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); })),
      self_(std::make_shared<WorkspaceDeviceRenderStatus*>(this)) {}

// Scheduled callbacks hold only a weak reference to this cell, so once it is nulled or gone they
// return without touching the object.
WorkspaceDeviceRenderStatus::~WorkspaceDeviceRenderStatus() {
    *self_ = nullptr;
}

std::optional<WorkspaceDeviceRenderState> WorkspaceDeviceRenderStatus::state(
    const std::string& instanceID) const {
    const auto found = states_.find(instanceID);
    if (found == states_.end()) {
        return std::nullopt;
    }
    return found->second;
}

// The timer itself is not stopped; when it fires it finds no entry with its generation and
// returns.
void WorkspaceDeviceRenderStatus::cancelDeferredClear(WorkspaceCanvasToken token) {
    deferredClears_.erase(token);
}

// Calling this again with the same token restarts its minimum loading time and drops a clear that
// was still waiting.
void WorkspaceDeviceRenderStatus::beginLoading(const std::string& instanceID,
                                               const WorkspaceDeviceRenderKey& key,
                                               WorkspaceCanvasToken token) {
    cancelDeferredClear(token);
    loadingStartedAtByToken_[token] = clock_();
    enqueue({Event::Kind::begin, instanceID, key, token});
}

void WorkspaceDeviceRenderStatus::clear(const std::string& instanceID,
                                        const WorkspaceDeviceRenderKey& key,
                                        WorkspaceCanvasToken token) {
    const auto started = loadingStartedAtByToken_.find(token);
    // What is left of the minimum time: a clear 100 ms after the begin waits 350 ms more. A token
    // with no recorded start, such as one already marked failed, gets -1 ms and is cleared without
    // a timer.
    const auto remaining =
        started == loadingStartedAtByToken_.end()
            ? std::chrono::steady_clock::duration::zero() - std::chrono::milliseconds(1)
            : kMinimumLoadingTime - (clock_() - started->second);
    cancelDeferredClear(token);
    if (remaining <= std::chrono::steady_clock::duration::zero()) {
        loadingStartedAtByToken_.erase(token);
        enqueue({Event::Kind::clear, instanceID, key, token});
        return;
    }
    // A second clear for the same token stores a new generation, so the earlier timer no longer
    // matches and only the latest one queues the event.
    const std::uint64_t generation = ++deferredGeneration_;
    deferredClears_[token] = generation;
    std::weak_ptr<WorkspaceDeviceRenderStatus*> weak = self_;
    // Rounding up keeps the delay from falling short of the minimum: 349.2 ms becomes 350 ms.
    const auto delay = std::chrono::ceil<std::chrono::milliseconds>(remaining);
    scheduler_.performOnMainThreadAfter(delay, [weak, instanceID, key, token, generation] {
        const auto self = weak.lock();
        if (!self || *self == nullptr) {
            return;
        }
        WorkspaceDeviceRenderStatus& status = **self;
        const auto pending = status.deferredClears_.find(token);
        if (pending == status.deferredClears_.end() || pending->second != generation) {
            return;
        }
        status.deferredClears_.erase(pending);
        status.loadingStartedAtByToken_.erase(token);
        status.enqueue({Event::Kind::clear, instanceID, key, token});
    });
}

// A failure does not wait out the minimum time. The waiting clear must be dropped, because its key
// and token would still match and it would remove the failed state.
void WorkspaceDeviceRenderStatus::markFailed(const std::string& instanceID,
                                             const WorkspaceDeviceRenderKey& key,
                                             WorkspaceCanvasToken token) {
    cancelDeferredClear(token);
    loadingStartedAtByToken_.erase(token);
    enqueue({Event::Kind::fail, instanceID, key, token});
}

void WorkspaceDeviceRenderStatus::enqueue(Event event) {
    queuedEvents_.push_back(std::move(event));
    if (flushScheduled_) {
        return;
    }
    flushScheduled_ = true;
    std::weak_ptr<WorkspaceDeviceRenderStatus*> weak = self_;
    scheduler_.performOnMainThread([weak] {
        const auto self = weak.lock();
        if (self && *self != nullptr) {
            (*self)->flushQueuedEvents();
        }
    });
}

void WorkspaceDeviceRenderStatus::flushQueuedEvents() {
    std::vector<Event> events;
    // The queue is emptied and the flag reset before anything is applied, so a report made from a
    // statesChanged slot schedules a new flush and does not alter the list being walked.
    events.swap(queuedEvents_);
    flushScheduled_ = false;
    for (const Event& event : events) {
        apply(event);
    }
}

bool WorkspaceDeviceRenderStatus::matches(const std::string& instanceID,
                                          const WorkspaceDeviceRenderKey& key,
                                          WorkspaceCanvasToken token) const {
    const auto found = states_.find(instanceID);
    return found != states_.end() && found->second.key == key && found->second.token == token;
}

void WorkspaceDeviceRenderStatus::apply(const Event& event) {
    switch (event.kind) {
        case Event::Kind::begin: {
            // A begin replaces whatever the instance had without checking key or token; from then
            // on, events carrying the replaced token are ignored. An equal state emits no signal.
            const WorkspaceDeviceRenderState state{WorkspaceDeviceRenderState::Phase::loading,
                                                   std::nullopt, event.key, event.token};
            const auto found = states_.find(event.instanceID);
            if (found != states_.end() && found->second == state) {
                return;
            }
            states_[event.instanceID] = state;
            break;
        }
        case Event::Kind::fail:
            if (!matches(event.instanceID, event.key, event.token)) {
                return;
            }
            states_[event.instanceID] = {WorkspaceDeviceRenderState::Phase::failed,
                                         std::string(kModelUnavailableKey), event.key, event.token};
            break;
        case Event::Kind::clear:
            if (!matches(event.instanceID, event.key, event.token)) {
                return;
            }
            // No entry means neither loading nor failed, so state() returns nullopt afterwards.
            states_.erase(event.instanceID);
            break;
    }
    Q_EMIT statesChanged();
}

}  // namespace mirel::canvas
