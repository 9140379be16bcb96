/*
 * Opens and closes a project's session around one cached connector per project. Connecting records
 * the session generation, obtains the connector, starts the event pump and then connects, checking
 * the generation again along the way. Closing marks the project as closing and raises the
 * generation, which shuts out new connects and exposes those under way, then stops background
 * work, saves partial answers and drops the connector. The maps are guarded by mutex_, which is
 * released before calls to the provider, the runtime or the snapshot store.
 */
#include "Mirel/Conversation/Service/ProjectConversationService.h"

#include "Mirel/Agent/Runtime/ProjectConversationBounds.h"
#include "Mirel/Conversation/Service/ProjectConversationCancellationWatchdogs.h"
#include "Mirel/Conversation/Service/ProjectConversationCommandLedger.h"
#include "Mirel/Conversation/Service/ProjectConversationEventPumps.h"
#include "Mirel/Conversation/Service/ProjectConversationServiceFailures.h"
#include "Mirel/Conversation/Service/ProjectConversationSubscribers.h"
#include "Mirel/Conversation/Service/ProjectConversationTurnProjection.h"

// Conversation sessions: the project's connector, connecting and closing.

namespace mirel::conversation {

using Failures = ProjectConversationServiceFailures;
namespace Bounds = agent::ProjectConversationBounds;

// ---- connection ----

std::shared_ptr<agent::RuntimeConnector> ProjectConversationService::connector(
    const std::string& projectID) {
    {
        // The lock covers the lookup alone, so a slow provider does not hold up other projects.
        std::lock_guard lock(mutex_);
        const auto found = connectors_.find(projectID);
        if (found != connectors_.end()) {
            return found->second;
        }
    }
    auto made = connectorProvider_->connector(projectID);
    // Checked before caching, so a null connector or one made for another project never enters the
    // map.
    if (!made || made->projectID() != projectID) {
        throw Failures::foreignConnector();
    }
    std::lock_guard lock(mutex_);
    // Another thread may have stored a connector while the lock was free. emplace then keeps the
    // earlier entry and both callers get that one, not the one just made here.
    const auto [entry, inserted] = connectors_.emplace(projectID, made);
    return entry->second;
}

// Forgets the project's connector and has it closed; true when there was one to close.
bool ProjectConversationService::closeConnector(const std::string& projectID) {
    std::shared_ptr<agent::RuntimeConnector> removed;
    {
        std::lock_guard lock(mutex_);
        const auto found = connectors_.find(projectID);
        if (found != connectors_.end()) {
            // The local pointer keeps the connector alive after the erase, so it can be shut down
            // outside the lock.
            removed = found->second;
            connectors_.erase(found);
        }
    }
    const bool providerClosed = connectorProvider_->closeConnector(projectID);
    // Direct shutdown is the fallback for when the provider reports that it closed nothing.
    if (!providerClosed && removed) {
        removed->shutdown();
    }
    return removed != nullptr || providerClosed;
}

ConnectProjectConversationResult ProjectConversationService::connectProjectConversation(
    const ConnectProjectConversationRequest& request, std::stop_token stop) {
    Bounds::validateProjectID(request.projectID);
    std::uint64_t recorded = 0;
    {
        std::lock_guard lock(mutex_);
        // The closing check and the generation read share one lock, so a close cannot slip between
        // them. If it starts later, say moving the generation from 4 to 5, the recorded 4 no
        // longer matches.
        if (closingProjects_.count(request.projectID) != 0) {
            throw Failures::busy();
        }
        recorded = generationLocked(request.projectID);
    }
    try {
        const auto runtime = connector(request.projectID);
        validateSessionGeneration(recorded, request.projectID);
        // The pump is requested before connecting, so it is in place for events that arrive as
        // soon as the runtime is up.
        ensureRuntimeEventPump(runtime, request.projectID);
        const agent::RuntimeConnectResult result = runtime->connect({request.projectID}, stop);
        // Connecting can take long enough for a close to run, so the generation is checked again
        // before success is reported.
        validateSessionGeneration(recorded, request.projectID);
        if (result.projectID != request.projectID) {
            throw Failures::differentRequest();
        }
        return {result.projectID, result.runtimeID, result.protocolVersion};
    } catch (...) {
        throw mappedFailure(std::current_exception(), true);
    }
}

CloseProjectConversationSessionResult ProjectConversationService::closeConversationSession(
    const CloseProjectConversationSessionRequest& request) {
    const std::string& projectID = request.projectID;
    Bounds::validateProjectID(projectID);
    {
        std::lock_guard lock(mutex_);
        // The insert is both test and claim: of two closes at once, the second finds the project
        // present and gets busy.
        if (!closingProjects_.insert(projectID).second) {
            throw Failures::busy();
        }
        ++sessionGenerations_[projectID];
    }
    // Watchdogs and pumps are stopped before the turn state is erased, so they are not left
    // working on a turn that is being removed.
    watchdogs_->disarm(projectID, std::nullopt);
    pumps_->stop(projectID);
    std::optional<StreamedAnswer> streamed;
    {
        std::lock_guard lock(mutex_);
        activeTurns_.erase(projectID);
        turnEndWaits_.erase(projectID);
        // extract takes the entry out of the map and hands over its text without a copy, and
        // yields an empty handle when nothing was streamed.
        if (auto kept = streamedAnswers_.extract(projectID)) {
            streamed = std::move(kept.mapped());
        }
    }
    std::exception_ptr recoveryError;
    try {
        // A turn closed mid-answer (Quit) keeps the text it streamed, as a lost connection does.
        if (streamed && !streamed->textByItem.empty()) {
            mutateSnapshot(projectID,
                           [&](const ProjectConversationSnapshot& s)
                               -> std::optional<ProjectConversationSnapshot> {
                               const auto* record = findConversationTurn(s, streamed->localTurnID);
                               // The turn may have ended in the stored snapshot meanwhile. A
                               // finished record is left alone, so its final state is not
                               // overwritten with disconnected.
                               if (record == nullptr || !isActiveTurnState(record->state)) {
                                   return std::nullopt;
                               }
                               return appendingUnfinishedAnswers(
                                   s, streamed->localTurnID, streamed->textByItem,
                                   ProjectConversationTurnState::disconnected,
                                   std::chrono::system_clock::now());
                           });
        }
        // Runs after the streamed text is saved, because the step above keeps that text only while
        // the record is still active.
        snapshotRecoveringStaleTurn(projectID);
    } catch (...) {
        // The error is held back so the rest of the close still runs. Leaving here would keep the
        // project in closingProjects_, and later connects would be answered with busy.
        recoveryError = std::current_exception();
    }
    const bool closed = closeConnector(projectID);
    subscribers_->finishAll(projectID);
    commands_->forgetProject(projectID);
    {
        std::lock_guard lock(mutex_);
        closingProjects_.erase(projectID);
    }
    pumps_->joinRetired();
    watchdogs_->joinRetired();
    // By now the connector is gone and the project can be opened again; the caller gets the
    // storage error in place of a result.
    if (recoveryError) {
        std::rethrow_exception(recoveryError);
    }
    return {projectID, closed};
}

}  // namespace mirel::conversation
