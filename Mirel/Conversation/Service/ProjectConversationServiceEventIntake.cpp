#include "Mirel/Conversation/Service/ProjectConversationService.h"

#include "Mirel/Agent/Runtime/ProjectConversationBounds.h"
#include "Mirel/Conversation/Service/ProjectConversationCancellationWatchdogs.h"
#include "Mirel/Conversation/Service/ProjectConversationEventPumps.h"
#include "Mirel/Conversation/Service/ProjectConversationServiceFailures.h"
#include "Mirel/Conversation/Service/ProjectConversationServiceSupport.h"
#include "Mirel/Conversation/Service/ProjectConversationSubscribers.h"
#include "Mirel/Conversation/Service/ProjectConversationTurnProjection.h"
#include "Mirel/Support/UUID.h"

// Runtime events: the pump of each project, storing what events do to their turn, and the
// panel's subscriptions.

namespace mirel::conversation {

using agent::ProjectConversationEvent;
using State = ProjectConversationTurnState;
using EventKind = agent::ProjectConversationEventKind;
using Failures = ProjectConversationServiceFailures;
namespace Bounds = agent::ProjectConversationBounds;

// ---- events ----

void ProjectConversationService::ensureRuntimeEventPump(
    const std::shared_ptr<agent::RuntimeConnector>& runtime, const std::string& projectID) {
    const std::uint64_t recorded = generation(projectID);
    if (pumps_->runs(projectID, recorded)) {
        return;
    }
    auto stream = runtime->eventStream({projectID});
    std::weak_ptr<ProjectConversationService> weak = weak_from_this();
    pumps_->start(
        projectID, recorded, std::move(stream),
        [weak, projectID, recorded](const std::vector<ProjectConversationEvent>& events) {
            std::vector<ProjectConversationEvent> own;
            own.reserve(events.size());
            for (const auto& event : events) {
                if (event.projectID == projectID) {
                    own.push_back(event);
                }
            }
            const auto service = weak.lock();
            if (!own.empty() && service && service->isCurrentSession(projectID, recorded)) {
                service->receiveRuntimeEvents(own);
            }
        },
        [weak, projectID, recorded](bool fellBehind) {
            if (const auto service = weak.lock()) {
                if (fellBehind) {
                    service->runtimeEventPumpFellBehind(projectID, recorded);
                } else {
                    service->runtimeEventPumpDidFinish(projectID, recorded);
                }
            }
        });
    // A close that raised the generation meanwhile stopped the pumps it found: this one goes too.
    if (generation(projectID) != recorded) {
        pumps_->stop(projectID, recorded);
    }
}

// The stream ended on its own: a turn still running has lost its events.
void ProjectConversationService::runtimeEventPumpDidFinish(const std::string& projectID,
                                                           std::uint64_t generation) {
    std::optional<ProjectConversationEvent> synthetic;
    {
        std::lock_guard lock(mutex_);
        if (generationLocked(projectID) != generation) {
            return;
        }
        const auto active = activeTurns_.find(projectID);
        if (closingProjects_.count(projectID) == 0 && active != activeTurns_.end()) {
            synthetic =
                makeDisconnectionEvent(projectID, active->second.runtimeThreadID,
                                       active->second.runtimeTurnID, Failures::streamEnded());
        }
    }
    pumps_->retire(projectID, generation);
    if (synthetic) {
        receiveRuntimeEvent(*synthetic);
    }
}

// The pump fell a whole buffer behind and what the runtime said after the gap is lost: the turn
// cannot be followed, so it is stopped for real. The session is closed (the host ends the Codex
// session, its turn and every process the turn started) and a live turn is stored as stopped for
// that reason; the next message connects afresh. Runs on the pump's own thread, which is retired,
// not joined.
void ProjectConversationService::runtimeEventPumpFellBehind(const std::string& projectID,
                                                            std::uint64_t generation) {
    std::optional<ActiveTurn> turn;
    bool contains = false;
    {
        std::lock_guard lock(mutex_);
        // A close or an expired watchdog already closing the project ends the session itself.
        if (generationLocked(projectID) == generation &&
            closingProjects_.insert(projectID).second) {
            contains = true;
            if (const auto active = activeTurns_.find(projectID); active != activeTurns_.end()) {
                turn = active->second;
            }
        }
    }
    pumps_->retire(projectID, generation);
    if (!contains) {
        return;
    }
    // A Stop's watchdog waits for an end that can no longer be heard: the turn ends here.
    watchdogs_->disarm(projectID, std::nullopt);
    endTurnClosingSession(projectID, turn, Failures::fellBehind());
    std::lock_guard lock(mutex_);
    closingProjects_.erase(projectID);
}

std::optional<std::string> ProjectConversationService::localTurnIDLocked(
    const ProjectConversationEvent& event, const ProjectConversationSnapshot& snapshot) const {
    const auto active = activeTurns_.find(event.projectID);
    if (active != activeTurns_.end() && (!event.runtimeTurnID || !active->second.runtimeTurnID ||
                                         *event.runtimeTurnID == *active->second.runtimeTurnID)) {
        return active->second.localTurnID;
    }
    return recordedConversationTurnID(event, snapshot);
}

std::optional<std::string> ProjectConversationService::localTurnID(
    const ProjectConversationEvent& event, const ProjectConversationSnapshot& snapshot) const {
    std::lock_guard lock(mutex_);
    return localTurnIDLocked(event, snapshot);
}

namespace {

// Whether the single intake stores the event (and nothing else is done with it first).
bool isRecordedRuntimeEvent(const ProjectConversationEvent& event) {
    return event.kind != EventKind::runtimeConnected && event.kind != EventKind::warning &&
           event.kind != EventKind::assistantTextDelta &&
           event.kind != EventKind::assistantMessageCompleted &&
           event.kind != EventKind::runtimeDisconnected;
}

// Whether the event changes which turn is live: it closes a run of events stored together.
bool changesTheLiveTurn(const ProjectConversationEvent& event) {
    return isTurnEndingEvent(event.kind) || event.kind == EventKind::turnStarted;
}

}  // namespace

void ProjectConversationService::receiveRuntimeEvents(
    const std::vector<ProjectConversationEvent>& events) {
    std::vector<ProjectConversationEvent> run;
    const auto flush = [&] {
        if (run.empty()) {
            return;
        }
        if (run.size() == 1 || !receiveRecordedRuntimeEvents(run)) {
            for (const auto& event : run) {
                receiveRuntimeEvent(event);
            }
        }
        run.clear();
    };
    for (const auto& event : events) {
        if (!isRecordedRuntimeEvent(event)) {
            flush();
            receiveRuntimeEvent(event);
            continue;
        }
        if (isTurnEndingEvent(event.kind)) {
            watchdogs_->disarm(event.projectID, event.runtimeTurnID);
        }
        run.push_back(event);
        if (changesTheLiveTurn(event)) {
            flush();
        }
    }
    flush();
}

bool ProjectConversationService::receiveRecordedRuntimeEvents(
    const std::vector<ProjectConversationEvent>& events) {
    const std::string& projectID = events.front().projectID;
    std::vector<std::optional<std::string>> resolved(events.size());
    std::vector<bool> stored(events.size(), false);
    try {
        mutateSnapshot(projectID,
                       [&](const ProjectConversationSnapshot& s)
                           -> std::optional<ProjectConversationSnapshot> {
                           std::optional<ProjectConversationSnapshot> next;
                           for (std::size_t index = 0; index < events.size(); ++index) {
                               resolved[index].reset();
                               auto projected = projectedRuntimeEventLocked(
                                   events[index], next ? *next : s, resolved[index]);
                               stored[index] = projected.has_value();
                               if (projected) {
                                   next = std::move(projected);
                               }
                           }
                           return next;
                       });
    } catch (...) {
        return false;
    }
    for (std::size_t index = 0; index < events.size(); ++index) {
        if (stored[index]) {
            settleActiveTurn(events[index], resolved[index]);
            broadcast(events[index]);
        }
    }
    return true;
}

void ProjectConversationService::receiveRuntimeEvent(const ProjectConversationEvent& event) {
    if (isTurnEndingEvent(event.kind)) {
        watchdogs_->disarm(event.projectID, event.runtimeTurnID);
    }
    if (event.kind == EventKind::warning && event.failure && event.failure->retryable &&
        event.turnState == State::running) {
        // Codex retries the model service: what the live turn streamed so far is abandoned,
        // unless the retry streams on in the same item.
        std::lock_guard lock(mutex_);
        if (const auto kept = streamedAnswers_.find(event.projectID);
            kept != streamedAnswers_.end()) {
            for (const auto& [itemID, text] : kept->second.textByItem) {
                kept->second.abandonedItems.insert(itemID);
            }
        }
    }
    if (event.kind == EventKind::warning && event.turnEndWait && event.runtimeTurnID) {
        // The turn has ended at the host, whose report of it waits for the project lock (a
        // commit of the turn, or another program's hold): the wait is no lost turn, so the
        // watchdog stands down until the end arrives.
        bool ofLiveTurn = false;
        {
            std::lock_guard lock(mutex_);
            const auto active = activeTurns_.find(event.projectID);
            ofLiveTurn =
                active != activeTurns_.end() && active->second.runtimeTurnID == event.runtimeTurnID;
            // A wait for the project lock, once heard, is not taken back by a late confirmation.
            const auto known = turnEndWaits_.find(event.projectID);
            const bool waitsForLock = known != turnEndWaits_.end() &&
                                      known->second.runtimeTurnID == *event.runtimeTurnID &&
                                      known->second.wait != agent::RuntimeTurnEndWait::hostReport;
            if (ofLiveTurn && !waitsForLock) {
                turnEndWaits_[event.projectID] = {*event.runtimeTurnID, *event.turnEndWait};
            }
        }
        // Codex's confirmation of the stop leaves the watchdog armed: the host's report of the
        // end may still never come, and its deadline then names the host.
        if (ofLiveTurn && *event.turnEndWait != agent::RuntimeTurnEndWait::hostReport) {
            watchdogs_->disarm(event.projectID, event.runtimeTurnID);
        }
    }
    if (event.kind == EventKind::runtimeConnected || event.kind == EventKind::warning) {
        broadcast(event);
        return;
    }
    if (event.kind == EventKind::assistantTextDelta ||
        event.kind == EventKind::assistantMessageCompleted) {
        keepStreamedText(event);
    }
    if (event.kind == EventKind::assistantTextDelta) {
        forwardTextDelta(event);
        return;
    }
    std::optional<std::string> resolved;
    if (recordRuntimeEvent(event, resolved)) {
        settleActiveTurn(event, resolved);
        broadcast(event);
        return;
    }
    // A lost connection with no turn to end still tells the panel.
    bool broadcastsLoss = false;
    {
        std::lock_guard lock(mutex_);
        broadcastsLoss = event.kind == EventKind::runtimeDisconnected && !event.runtimeTurnID &&
                         activeTurns_.count(event.projectID) == 0;
    }
    if (broadcastsLoss) {
        broadcast(event);
    }
}

void ProjectConversationService::keepStreamedText(const ProjectConversationEvent& event) {
    std::lock_guard lock(mutex_);
    const auto active = activeTurns_.find(event.projectID);
    if (active == activeTurns_.end() || !event.itemID || !event.text ||
        (event.runtimeTurnID && active->second.runtimeTurnID &&
         *event.runtimeTurnID != *active->second.runtimeTurnID)) {
        return;
    }
    StreamedAnswer& kept = streamedAnswers_[event.projectID];
    if (kept.localTurnID != active->second.localTurnID) {
        kept = {active->second.localTurnID, {}, {}};
    }
    kept.abandonedItems.erase(*event.itemID);
    if (event.kind == EventKind::assistantMessageCompleted) {
        kept.textByItem.erase(*event.itemID);
        return;
    }
    // A few messages stream at once at most, each kept up to the longest stored message.
    if (kept.textByItem.count(*event.itemID) == 0 && kept.textByItem.size() >= 16) {
        return;
    }
    std::string& text = kept.textByItem[*event.itemID];
    const std::size_t room =
        Bounds::kMaximumMessageBytes - std::min(text.size(), Bounds::kMaximumMessageBytes);
    std::size_t cut = std::min(room, event.text->size());
    while (cut > 0 && cut < event.text->size() &&
           (static_cast<unsigned char>((*event.text)[cut]) & 0xC0) == 0x80) {
        --cut;  // never split a UTF-8 sequence
    }
    text.append(*event.text, 0, cut);
}

// Text deltas are not stored; they reach the panel while their turn is live.
void ProjectConversationService::forwardTextDelta(const ProjectConversationEvent& event) {
    // The live turn this service holds is known without reading the stored conversation.
    std::optional<bool> ofTheLiveTurn;
    {
        std::lock_guard lock(mutex_);
        const auto active = activeTurns_.find(event.projectID);
        if (active != activeTurns_.end()) {
            ofTheLiveTurn = !event.runtimeTurnID || !active->second.runtimeTurnID ||
                            *event.runtimeTurnID == *active->second.runtimeTurnID;
        }
    }
    if (ofTheLiveTurn) {
        if (*ofTheLiveTurn) {
            broadcast(event);
        }
        return;
    }
    ProjectConversationSnapshot current;
    try {
        current = snapshot(event.projectID);
    } catch (...) {
        return;
    }
    const auto local = localTurnID(event, current);
    if (!local) {
        return;
    }
    const auto* record = findConversationTurn(current, *local);
    if (record != nullptr && isActiveTurnState(record->state)) {
        broadcast(event);
    }
}

// Stores what the event does to its turn; false when it concerns no live turn or could not be
// stored.
bool ProjectConversationService::recordRuntimeEvent(const ProjectConversationEvent& event,
                                                    std::optional<std::string>& resolved) {
    try {
        return mutateSnapshot(event.projectID,
                              [&](const ProjectConversationSnapshot& s) {
                                  return projectedRuntimeEventLocked(event, s, resolved);
                              })
            .has_value();
    } catch (...) {
        return false;
    }
}

std::optional<ProjectConversationSnapshot> ProjectConversationService::projectedRuntimeEventLocked(
    const ProjectConversationEvent& event, const ProjectConversationSnapshot& s,
    std::optional<std::string>& resolved) const {
    resolved = localTurnIDLocked(event, s);
    if (!resolved) {
        return std::nullopt;
    }
    const auto* record = findConversationTurn(s, *resolved);
    const bool live = record != nullptr && isActiveTurnState(record->state);
    if (!live && !isTurnEndingEvent(event.kind)) {
        return std::nullopt;
    }
    // An end that leaves messages unfinished keeps their text; a turn the runtime completed left
    // none unfinished (one it abandoned for a retry is not its answer).
    const auto kept = streamedAnswers_.find(event.projectID);
    const bool completed = event.kind == EventKind::turnCompleted &&
                           event.turnState.value_or(State::completed) == State::completed;
    if (live && isTurnEndingEvent(event.kind) && !completed && kept != streamedAnswers_.end() &&
        kept->second.localTurnID == *resolved) {
        auto unfinished = kept->second.textByItem;
        for (const std::string& itemID : kept->second.abandonedItems) {
            unfinished.erase(itemID);
        }
        return projectingRuntimeEvent(
            event, *resolved,
            appendingUnfinishedAnswers(s, *resolved, unfinished,
                                       event.turnState.value_or(State::disconnected),
                                       event.createdAt));
    }
    return projectingRuntimeEvent(event, *resolved, s);
}

void ProjectConversationService::settleActiveTurn(const ProjectConversationEvent& event,
                                                  const std::optional<std::string>& resolved) {
    std::lock_guard lock(mutex_);
    const auto active = activeTurns_.find(event.projectID);
    if (active == activeTurns_.end()) {
        return;
    }
    // An ending event ends the live turn only when it is that turn's: a late end of an earlier
    // turn must not make the service forget the turn the runtime is still running.
    if (isTurnEndingEvent(event.kind) && resolved && active->second.localTurnID == *resolved) {
        activeTurns_.erase(active);
        streamedAnswers_.erase(event.projectID);
        turnEndWaits_.erase(event.projectID);
    } else if (event.kind == EventKind::turnStarted) {
        if (event.runtimeThreadID) {
            active->second.runtimeThreadID = event.runtimeThreadID;
        }
        if (event.runtimeTurnID) {
            active->second.runtimeTurnID = event.runtimeTurnID;
        }
    }
}

void ProjectConversationService::broadcast(const ProjectConversationEvent& event) {
    subscribers_->broadcast(event);
}

std::shared_ptr<agent::ConversationEventStream>
ProjectConversationService::observeConversationEvents(
    const agent::ObserveProjectConversationEventsRequest& request) {
    Bounds::validateProjectID(request.projectID);
    // A panel that falls a whole buffer behind (its window thread stalled) is told so and re-reads
    // the stored conversation; its stream goes on. Deltas of one message take one place.
    auto stream =
        std::make_shared<agent::ConversationEventStream>(agent::ConversationEventStream::Options{
            512, true, agent::ConversationEventStream::WhenFull::overrun});
    const std::string id = support::makeLowercaseUUIDString();
    const std::string projectID = request.projectID;
    subscribers_->add(projectID, id, stream);
    std::weak_ptr<ProjectConversationService> weak = weak_from_this();
    stream->setOnTermination([weak, id, projectID] {
        if (const auto service = weak.lock()) {
            service->subscribers_->remove(projectID, id);
        }
    });
    return stream;
}

void ProjectConversationService::markActiveTurnRunning(const std::string& projectID) {
    const auto active = activeTurn(projectID);
    if (!active) {
        return;
    }
    mutateSnapshot(
        projectID,
        [&](const ProjectConversationSnapshot& s) -> std::optional<ProjectConversationSnapshot> {
            const auto current = activeTurns_.find(projectID);
            if (current == activeTurns_.end() ||
                current->second.localTurnID != active->localTurnID) {
                return std::nullopt;
            }
            const auto* record = findConversationTurn(s, active->localTurnID);
            if (record == nullptr || !isActiveTurnState(record->state)) {
                return std::nullopt;
            }
            return updatingConversationTurn(s, active->localTurnID,
                                            {active->runtimeThreadID, active->runtimeTurnID,
                                             State::running, std::nullopt, std::nullopt},
                                            servicesupport::now());
        });
}

}  // namespace mirel::conversation
