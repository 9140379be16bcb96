/*
 * Runs Codex sessions for projects and answers the host's commands on the calling thread. A
 * connect puts a session in a table keyed by project, then a background attempt starts an event
 * pump and connects the client; the pump fills the session's buffer and the owner empties it by
 * polling. One mutex guards the tables and the session state reached through them, and one
 * condition variable lets polls and removals wake a pump that waits for room. Ending a session
 * takes two steps: remove it from the table under the lock, then close it with the lock released,
 * because closing may lock again and join the pump.
 */
#include "Mirel/RuntimeHost/CodexRuntimeHostCore.h"

#include <algorithm>

#include "Mirel/Agent/Runtime/CodexExecutableLocator.h"
#include "Mirel/Agent/Runtime/ProjectConversationBounds.h"
#include "Mirel/Support/OperationCancelled.h"

namespace mirel::runtimehost {

using namespace agent;
using Code = ProjectConversationFailure::Code;

namespace {

ProjectConversationFailure notConnected() {
    return {Code::runtimeUnavailable, "The project is not connected to Codex.", true, true,
            "Reconnect Codex and retry."};
}

// Thrown when a connect finds that its session has been removed or replaced in the meantime, so
// the caller sees a cancellation and not a missing connection.
ProjectConversationFailure closedWhileConnecting() {
    return {Code::cancelled, "The Codex session was closed while it was connecting.", true, true,
            "Reconnect Codex and retry."};
}

}  // namespace

CodexRuntimeHostCore::CodexRuntimeHostCore(CodexRuntimeHostPolicy::Locations locations,
                                           std::chrono::milliseconds ownerPatience)
    : locations_(std::move(locations)), ownerPatience_(ownerPatience) {}

CodexRuntimeHostCore::~CodexRuntimeHostCore() {
    // The tables are emptied under the lock but closed after it is released: close joins pumps,
    // and a pump may itself need the mutex to finish its current event.
    std::map<std::string, std::shared_ptr<Session>> sessions;
    std::map<std::string, std::shared_ptr<CodexProviderProbeSession>> probes;
    {
        std::lock_guard lock(mutex_);
        sessions.swap(sessions_);
        probes.swap(providerProbes_);
        // An event pump waiting for room in a session's buffer sees its session gone at once.
        polled_.notify_all();
    }
    for (auto& [owner, probe] : probes) {
        probe->shutdown();
    }
    for (auto& [project, session] : sessions) {
        close(session);
    }
    // Collected after the closes above. A pump that ended its own session was listed here in the
    // same locked step that removed the session, so the end of the core finds it either in a
    // session or in this list. Joining happens without the lock, since such a pump may still be
    // inside close, which locks the mutex.
    std::vector<std::shared_ptr<std::jthread>> pumps;
    {
        std::lock_guard lock(mutex_);
        pumps.swap(selfEndedPumps_);
    }
    for (const auto& pump : pumps) {
        if (pump->joinable()) {
            pump->join();
        }
    }
}

// Sessions still connecting count too, since a session enters the table before its attempt
// finishes.
std::size_t CodexRuntimeHostCore::sessionCount() {
    std::lock_guard lock(mutex_);
    return sessions_.size();
}

std::size_t CodexRuntimeHostCore::providerProbeCount() {
    std::lock_guard lock(mutex_);
    return providerProbes_.size();
}

// Needs neither the owner nor a finished connection. The client pointer is copied out so that it
// stays alive and is asked without holding the mutex.
std::optional<int> CodexRuntimeHostCore::codexProcessID(const std::string& projectID) {
    std::shared_ptr<CodexAppServerClient> connector;
    {
        std::lock_guard lock(mutex_);
        const auto found = sessions_.find(projectID);
        if (found == sessions_.end()) {
            return std::nullopt;
        }
        connector = found->second->connector;
    }
    return connector->processID();
}

MirelRuntimeHostPayload CodexRuntimeHostCore::handle(const MirelRuntimeHostCommand& command,
                                                     const std::string& ownerID,
                                                     std::stop_token stop) {
    // Picks the branch at compile time from the command's type. A type without a branch of its own
    // lands in the last one, so a new command needs its own branch above it. Connect takes no stop
    // token from the request: its attempt can be shared by several callers and is stopped through
    // close.
    return std::visit(
        [&](const auto& argument) -> MirelRuntimeHostPayload {
            using T = std::decay_t<decltype(argument)>;
            if constexpr (std::is_same_v<T, RuntimeInspectInstallationRequest>) {
                return CodexExecutableLocator::locateIfInstalled()
                           ? LocalCodexInstallationStatus::installed
                           : LocalCodexInstallationStatus::notInstalled;
            } else if constexpr (std::is_same_v<T, LocalCodexProviderCatalogProbeRequest>) {
                return inspectCatalog(argument, ownerID, stop);
            } else if constexpr (std::is_same_v<T, MirelRuntimeBootstrap>) {
                return connect(argument, ownerID);
            } else if constexpr (std::is_same_v<T, MirelRuntimeEventPoll>) {
                return pollEvents(argument, ownerID);
            } else if constexpr (std::is_same_v<T, RuntimeShutdownRequest>) {
                return shutdown(argument.projectID, ownerID);
            } else if constexpr (std::is_same_v<T, RuntimeAccountReadRequest>) {
                return connector(argument.projectID, ownerID)->readAccount(argument, stop);
            } else if constexpr (std::is_same_v<T, RuntimeModelListRequest>) {
                return connector(argument.projectID, ownerID)->listModels(argument, stop);
            } else if constexpr (std::is_same_v<T, RuntimeTurnStartRequest>) {
                return connector(argument.projectID, ownerID)->startTurn(argument, stop);
            } else if constexpr (std::is_same_v<T, RuntimeTurnSteerRequest>) {
                return connector(argument.projectID, ownerID)->steerTurn(argument, stop);
            } else if constexpr (std::is_same_v<T, RuntimeTurnInterruptRequest>) {
                return connector(argument.projectID, ownerID)->interruptTurn(argument, stop);
            } else {
                return connector(argument.projectID, ownerID)->respondToApproval(argument, stop);
            }
        },
        command);
}

// An unknown project, another owner's project and a session that is not connected all give the
// same failure. The returned pointer keeps the client alive for the call even if the session is
// removed meanwhile, and the call itself runs without the mutex.
std::shared_ptr<CodexAppServerClient> CodexRuntimeHostCore::connector(const std::string& projectID,
                                                                      const std::string& ownerID) {
    ProjectConversationBounds::validateProjectID(projectID);
    std::lock_guard lock(mutex_);
    const auto found = sessions_.find(projectID);
    if (found == sessions_.end() || found->second->ownerID != ownerID ||
        !found->second->isConnected) {
        throw notConnected();
    }
    return found->second->connector;
}

// The session must already be out of the table and the caller must not hold the mutex: the pump
// being joined may be waiting for it, and the branch for the pump's own thread locks it. The
// attempt is only asked to stop, not waited for.
void CodexRuntimeHostCore::close(const std::shared_ptr<Session>& session) {
    session->isConnected = false;
    if (session->connectionAttempt) {
        session->connectionAttempt->stop.request_stop();
    }
    // Null when the session ends before its attempt has installed the pump.
    if (session->eventTask) {
        session->eventTask->request_stop();
        if (session->eventTask->get_id() == std::this_thread::get_id()) {
            // A thread cannot join itself: it was kept, when it took its session out of the
            // table, for the core's end to join (so no core ends under a close still running).
            std::lock_guard lock(mutex_);
            // append and eventPumpDidEnd list the pump before they call close, so the search keeps
            // the same thread from being listed twice.
            if (std::find(selfEndedPumps_.begin(), selfEndedPumps_.end(), session->eventTask) ==
                selfEndedPumps_.end()) {
                selfEndedPumps_.push_back(session->eventTask);
            }
        } else if (session->eventTask->joinable()) {
            session->eventTask->join();
        }
    }
    // Comes after the join, so when another thread closes the session, its pump has finished
    // before the client is shut down.
    session->connector->shutdown();
}

// Loops until it either joins an existing session or inserts its own. The same owner with an equal
// bootstrap reuses the session; anything else under that project ID, including another owner's
// session, is replaced.
RuntimeConnectResult CodexRuntimeHostCore::connect(const MirelRuntimeBootstrap& bootstrap,
                                                   const std::string& ownerID) {
    ProjectConversationBounds::validateProjectID(bootstrap.projectID);
    for (;;) {
        std::shared_ptr<Session> replaced;
        std::shared_ptr<Attempt> reused;
        std::shared_ptr<CodexAppServerClient> reusedConnector;
        {
            std::lock_guard lock(mutex_);
            const auto found = sessions_.find(bootstrap.projectID);
            if (found != sessions_.end()) {
                const auto session = found->second;
                if (session->ownerID == ownerID && session->bootstrap == bootstrap) {
                    // A successful attempt stays stored, so a repeated connect gets its result
                    // again without connecting anew. It is missing after a failed retry or a
                    // disconnect; then a new attempt starts on the same client, with initial false
                    // because the session already has its pump.
                    if (!session->connectionAttempt) {
                        session->connectionAttempt =
                            startAttempt(session->connector, false, bootstrap.projectID, ownerID);
                    }
                    // Until awaitAttempt sets this again, other commands for the project fail as
                    // not connected.
                    session->isConnected = false;
                    reused = session->connectionAttempt;
                    reusedConnector = session->connector;
                } else {
                    // Waking the pump matters before the close below: one waiting for buffer room
                    // would otherwise hold up the join for as long as the owner's patience lasts.
                    replaced = session;
                    sessions_.erase(found);
                    polled_.notify_all();
                }
            }
        }
        if (reused) {
            return awaitAttempt(reused, bootstrap.projectID, ownerID, reusedConnector);
        }
        if (replaced) {
            // The old session is closed completely before a new one is made. The table is then
            // read afresh, since another connect may have filled the place while the lock was
            // free.
            close(replaced);
            continue;
        }
        // Done without the lock because it works on the file system. If it throws, no session has
        // been inserted yet and there is nothing to undo.
        const CodexAppServerConfiguration configuration =
            CodexRuntimeHostPolicy::configuration(bootstrap, locations_);
        auto connector = std::make_shared<CodexAppServerClient>(configuration);
        std::shared_ptr<Attempt> attempt;
        {
            std::lock_guard lock(mutex_);
            // Another connect won the place while the configuration was being built. This client
            // was never connected; it is dropped and the winner's session is examined from the
            // top.
            if (sessions_.count(bootstrap.projectID) != 0) {
                continue;
            }
            auto session = std::make_shared<Session>();
            session->ownerID = ownerID;
            session->bootstrap = bootstrap;
            session->connector = connector;
            sessions_[bootstrap.projectID] = session;
            // The attempt's thread may start at once, but its pump installation needs the mutex
            // held here, so it finds the session complete.
            attempt = startAttempt(connector, true, bootstrap.projectID, ownerID);
            session->connectionAttempt = attempt;
        }
        try {
            return awaitAttempt(attempt, bootstrap.projectID, ownerID, connector);
        } catch (...) {
            // A failed first attempt takes its session with it, while a failed retry of a reused
            // session leaves the session in the table. Comparing the client keeps this from
            // removing a newer session stored under the same project; if ours is already gone,
            // just the client is shut down.
            std::shared_ptr<Session> failed;
            {
                std::lock_guard lock(mutex_);
                const auto found = sessions_.find(bootstrap.projectID);
                if (found != sessions_.end() && found->second->connector == connector) {
                    failed = found->second;
                    sessions_.erase(found);
                    polled_.notify_all();
                }
            }
            if (failed) {
                close(failed);
            } else {
                connector->shutdown();
            }
            throw;
        }
    }
}

// Call with the mutex held, as it advances the shared attempt counter. The task captures the stop
// token and not the attempt, so the attempt, which owns the future, is not kept alive by its own
// task.
std::shared_ptr<CodexRuntimeHostCore::Attempt> CodexRuntimeHostCore::startAttempt(
    const std::shared_ptr<CodexAppServerClient>& connector, bool initial,
    const std::string& projectID, const std::string& ownerID) {
    auto attempt = std::make_shared<Attempt>();
    attempt->id = nextAttemptID_++;
    const std::stop_token stop = attempt->stop.get_token();
    attempt->result =
        std::async(std::launch::async, [this, connector, initial, projectID, ownerID, stop] {
            // The pump goes in before the client connects, so events sent during the connect have
            // a reader.
            if (initial) {
                installEventPump(projectID, ownerID, connector);
            }
            // A close may have asked for a stop while the pump was being installed; this ends the
            // attempt before it connects.
            support::throwIfCancelled(stop);
            return connector->connect({projectID}, stop);
        }).share();
    return attempt;
}

// Several callers may wait on one attempt, and each gets the same result or the same exception.
// Success counts only if the session is still in the table with this owner and client; otherwise
// it was closed during the wait and the result is discarded.
RuntimeConnectResult CodexRuntimeHostCore::awaitAttempt(
    const std::shared_ptr<Attempt>& attempt, const std::string& projectID,
    const std::string& ownerID, const std::shared_ptr<CodexAppServerClient>& connector) {
    try {
        RuntimeConnectResult result = attempt->result.get();
        std::lock_guard lock(mutex_);
        const auto found = sessions_.find(projectID);
        if (found != sessions_.end() && found->second->ownerID == ownerID &&
            found->second->connector == connector) {
            found->second->isConnected = true;
            return result;
        }
        if (found != sessions_.end() && found->second->connectionAttempt == attempt) {
            found->second->connectionAttempt.reset();
        }
        throw closedWhileConnecting();
    } catch (const ProjectConversationFailure&) {
        // Locking again does not deadlock: the guard inside the try block was released by
        // unwinding before this handler runs. The stored attempt is cleared so that the next
        // connect starts a new one instead of receiving the kept failure, but a newer attempt is
        // left alone.
        std::lock_guard lock(mutex_);
        const auto found = sessions_.find(projectID);
        if (found != sessions_.end() && found->second->connectionAttempt == attempt) {
            found->second->connectionAttempt.reset();
        }
        throw;
    } catch (...) {
        std::lock_guard lock(mutex_);
        const auto found = sessions_.find(projectID);
        if (found != sessions_.end() && found->second->connectionAttempt == attempt) {
            found->second->connectionAttempt.reset();
        }
        throw;
    }
}

void CodexRuntimeHostCore::installEventPump(
    const std::string& projectID, const std::string& ownerID,
    const std::shared_ptr<CodexAppServerClient>& connector) {
    // The stream is opened before the lock is taken, so it must be cancelled if the session turns
    // out to be gone.
    const auto stream = connector->eventStream({projectID});
    std::lock_guard lock(mutex_);
    const auto found = sessions_.find(projectID);
    if (found == sessions_.end() || found->second->ownerID != ownerID ||
        found->second->connector != connector) {
        stream->cancel();
        throw closedWhileConnecting();
    }
    // The pump holds the client weakly, so a running pump does not by itself keep a client alive.
    // Events that arrive after the client is gone are skipped.
    std::weak_ptr<CodexAppServerClient> weakConnector = connector;
    found->second->eventTask = std::make_shared<std::jthread>(
        [this, stream, weakConnector, projectID, ownerID](std::stop_token stop) {
            while (auto event = stream->next(stop)) {
                if (stop.stop_requested()) {
                    return;
                }
                if (const auto held = weakConnector.lock()) {
                    append(*event, held, ownerID);
                }
            }
            // With no stop requested, the stream ended by itself and the pump must remove its
            // session. If append closed the session on this thread, close has already requested
            // the stop, so the session is not ended a second time.
            if (!stop.stop_requested()) {
                if (const auto held = weakConnector.lock()) {
                    eventPumpDidEnd(projectID, ownerID, held);
                }
            }
            stream->cancel();
        });
}

void CodexRuntimeHostCore::append(const ProjectConversationEvent& event,
                                  const std::shared_ptr<CodexAppServerClient>& connector,
                                  const std::string& ownerID) {
    // A turn's end is passed on only once nothing the agent started for it runs.
    if (event.kind == ProjectConversationEventKind::turnCompleted ||
        event.kind == ProjectConversationEventKind::runtimeDisconnected ||
        (event.kind == ProjectConversationEventKind::failed && event.turnState)) {
        connector->endStrayProcesses();
    }
    // A unique_lock, because the wait below releases the mutex while it sleeps. Otherwise polls
    // could not get in to make room.
    std::unique_lock lock(mutex_);
    const auto found = sessions_.find(event.projectID);
    if (found == sessions_.end() || found->second->ownerID != ownerID ||
        found->second->connector != connector) {
        return;
    }
    // Keeps the session alive during the wait and identifies it afterwards: a new session under
    // the same project ID is a different object.
    const std::shared_ptr<Session> held = found->second;
    // While the buffer is full of events the owner has not polled yet, wait for its polls (up to
    // a while) instead of dropping them: the events are paced, memory stays bounded. A removed
    // session (a shutdown, a lost connection, the core's end) wakes the wait at once.
    const bool room = polled_.wait_for(lock, ownerPatience_, [&] {
        // Room also exists in a full buffer once its oldest event has been polled. With events 1
        // to 1024 held and polledSequence 0 the pump waits; a poll with afterSequence 300 makes 1
        // <= 300 true, and event 1 may go.
        const auto current = sessions_.find(event.projectID);
        return current == sessions_.end() || current->second != held ||
               held->events.size() < kEventBufferCapacity ||
               held->events.front().sequence <= held->polledSequence;
    });
    // The wait also ends when the session is removed, so this check comes before the timeout is
    // considered.
    const auto current = sessions_.find(event.projectID);
    if (current == sessions_.end() || current->second != held) {
        return;
    }
    if (!room) {
        // The owner polled nothing for that long (a stalled or gone application): it can no
        // longer be given every event, so the session ends (Codex, its turn and whatever the
        // turn started) instead of running on unseen, and every later event waits no more. The
        // owner's next poll finds no session and tells of the lost connection.
        sessions_.erase(current);
        if (held->eventTask) {
            selfEndedPumps_.push_back(held->eventTask);  // the core's end waits for this close
        }
        polled_.notify_all();
        // close takes the same mutex to look through the self-ended pumps, and it is not
        // recursive.
        lock.unlock();
        close(held);
        return;
    }
    Session& session = *held;
    session.events.push_back(event);
    // Drops an event only when the buffer was full, and the wait has made sure that the oldest was
    // polled: adding event 1025 to 1 to 1024 removes event 1.
    while (session.events.size() > kEventBufferCapacity) {
        session.events.pop_front();
    }
    // The session stays in the table so the owner can still poll this event. Commands now fail as
    // not connected, and a connect with the same bootstrap starts a new attempt on the same
    // client.
    if (event.kind == ProjectConversationEventKind::runtimeDisconnected) {
        session.connectionAttempt.reset();
        session.isConnected = false;
    }
}

// Runs on the pump's own thread. The owner and client checks keep an old pump from removing a
// session that has since replaced its own.
void CodexRuntimeHostCore::eventPumpDidEnd(const std::string& projectID, const std::string& ownerID,
                                           const std::shared_ptr<CodexAppServerClient>& connector) {
    std::shared_ptr<Session> ended;
    {
        std::lock_guard lock(mutex_);
        const auto found = sessions_.find(projectID);
        if (found == sessions_.end() || found->second->ownerID != ownerID ||
            found->second->connector != connector) {
            return;
        }
        ended = found->second;
        sessions_.erase(found);
        // Listed under the same lock as the removal, so the destructor cannot miss the thread
        // between the two steps.
        if (ended->eventTask) {
            selfEndedPumps_.push_back(ended->eventTask);  // the core's end waits for this close
        }
        polled_.notify_all();
    }
    close(ended);
}

// Reading removes nothing, and a session that is still connecting or has been disconnected can be
// polled too. afterSequence is the last event the caller already has.
MirelRuntimeEventBatch CodexRuntimeHostCore::pollEvents(const MirelRuntimeEventPoll& poll,
                                                        const std::string& ownerID) {
    ProjectConversationBounds::validateProjectID(poll.projectID);
    if (poll.limit < 1 || poll.limit > 256) {
        throw ProjectConversationFailure(Code::runtimeProtocolError,
                                         "The Runtime Host event request is invalid.", false, true,
                                         "Reconnect Codex and retry.");
    }
    std::lock_guard lock(mutex_);
    const auto found = sessions_.find(poll.projectID);
    if (found == sessions_.end() || found->second->ownerID != ownerID) {
        throw notConnected();
    }
    const auto& events = found->second->events;
    // A gap means events were lost to the caller: with afterSequence 10, an oldest event 11 is
    // fine, but 12 means 11 is gone. The second test covers the largest afterSequence, where
    // adding 1 wraps to 0 and would make any buffered event with a positive sequence look like a
    // gap.
    if (!events.empty() && events.front().sequence > poll.afterSequence + 1 &&
        poll.afterSequence + 1 != 0) {
        throw ProjectConversationFailure(Code::runtimeProtocolError,
                                         "The Runtime Host event buffer was overrun.", true, false,
                                         "Reconnect Codex before continuing.");
    }
    MirelRuntimeEventBatch batch{poll.projectID, {}, poll.afterSequence};
    for (const auto& event : events) {
        if (event.sequence > poll.afterSequence) {
            batch.events.push_back(event);
            if (batch.events.size() >= static_cast<std::size_t>(poll.limit)) {
                break;
            }
        }
    }
    // Names the last event returned, so the next poll can continue from it. With events 1 to 500,
    // afterSequence 100 and limit 256, the batch holds 101 to 356 and this is 356. When nothing
    // newer exists it is the newest buffered event, or afterSequence itself if the buffer is
    // empty.
    if (!batch.events.empty()) {
        batch.latestSequence = batch.events.back().sequence;
    } else if (!events.empty()) {
        batch.latestSequence = events.back().sequence;
    }
    // Events in this batch do not count as received until a later poll names them in
    // afterSequence, so a lost reply can be asked for again. The maximum keeps a late or repeated
    // poll from moving the mark back.
    found->second->polledSequence = std::max(found->second->polledSequence, poll.afterSequence);
    polled_.notify_all();
    return batch;
}

// Acknowledges even when there is no such session or it belongs to another owner, so repeating it
// does no harm. When it does find one, it returns after the session is closed.
RuntimeAcknowledgement CodexRuntimeHostCore::shutdown(const std::string& projectID,
                                                      const std::string& ownerID) {
    ProjectConversationBounds::validateProjectID(projectID);
    std::shared_ptr<Session> session;
    {
        std::lock_guard lock(mutex_);
        const auto found = sessions_.find(projectID);
        if (found != sessions_.end() && found->second->ownerID == ownerID) {
            session = found->second;
            sessions_.erase(found);
            polled_.notify_all();
        }
    }
    if (session) {
        close(session);
    }
    return {};
}

LocalCodexProviderCatalog CodexRuntimeHostCore::inspectCatalog(
    const LocalCodexProviderCatalogProbeRequest& request, const std::string& ownerID,
    std::stop_token stop) {
    // Each owner has at most one check in the table; a new request takes out the earlier one and
    // shuts it down before starting its own.
    std::shared_ptr<CodexProviderProbeSession> previous;
    {
        std::lock_guard lock(mutex_);
        const auto found = providerProbes_.find(ownerID);
        if (found != providerProbes_.end()) {
            previous = found->second;
            providerProbes_.erase(found);
        }
    }
    if (previous) {
        previous->shutdown();
    }
    // Shutting down the earlier check may have taken time, so a cancelled request stops here
    // before it builds another.
    support::throwIfCancelled(stop);
    const auto configuration = CodexProviderProbePolicy::configuration(
        request.bootstrap, locations_.applicationSupport, locations_.codexExecutable);
    auto session = std::make_shared<CodexProviderProbeSession>(configuration);
    {
        std::lock_guard lock(mutex_);
        // Stored before the blocking call, so that connectionInvalidated, a newer request or the
        // destructor can shut the check down from another thread.
        providerProbes_[ownerID] = session;
    }
    auto finish = [&] {
        {
            std::lock_guard lock(mutex_);
            const auto found = providerProbes_.find(ownerID);
            // The entry may already belong to a newer request from the same owner; only this
            // request's own is erased. The shutdown after it runs in either case.
            if (found != providerProbes_.end() && found->second == session) {
                providerProbes_.erase(found);
            }
        }
        session->shutdown();
    };
    try {
        auto catalog = session->inspectCatalog(request.refreshAccount, stop);
        finish();
        return catalog;
    } catch (...) {
        finish();
        throw;
    }
}

// Takes out the owner's check and all its sessions in one locked step, then ends them without the
// lock. Other owners' sessions stay.
void CodexRuntimeHostCore::connectionInvalidated(const std::string& ownerID) {
    std::shared_ptr<CodexProviderProbeSession> probe;
    std::vector<std::shared_ptr<Session>> removed;
    {
        std::lock_guard lock(mutex_);
        const auto found = providerProbes_.find(ownerID);
        if (found != providerProbes_.end()) {
            probe = found->second;
            providerProbes_.erase(found);
        }
        for (auto entry = sessions_.begin(); entry != sessions_.end();) {
            if (entry->second->ownerID == ownerID) {
                removed.push_back(entry->second);
                entry = sessions_.erase(entry);
            } else {
                ++entry;
            }
        }
        // Wakes the removed sessions' pumps before they are joined below; pumps of other sessions
        // test their condition again and go on waiting.
        polled_.notify_all();
    }
    if (probe) {
        probe->shutdown();
    }
    for (const auto& session : removed) {
        close(session);
    }
}

}  // namespace mirel::runtimehost
