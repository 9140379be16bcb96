/*
 * Builds the service, checks sessions, and reads and writes the stored conversations. A read loads
 * the snapshot or makes an empty one; a change goes through mutateSnapshot, which loads,
 * transforms under the service's mutex and saves by compare-and-swap, all within the commit lock.
 * Loading a conversation uses both, to end a turn that the store shows as open but the session
 * tables do not know. Fingerprints tie a request identifier to its content, so a repeated start
 * can be answered from the stored turn.
 */
#include "Mirel/Conversation/Service/ProjectConversationService.h"

#include "Mirel/Agent/Runtime/ProjectConversationBounds.h"
#include "Mirel/Agent/Runtime/RuntimeContractCoding.h"
#include "Mirel/Conversation/Records/ProjectConversationRecordCoding.h"
#include "Mirel/Conversation/Service/ProjectConversationCancellationWatchdogs.h"
#include "Mirel/Conversation/Service/ProjectConversationCommandLedger.h"
#include "Mirel/Conversation/Service/ProjectConversationEventPumps.h"
#include "Mirel/Conversation/Service/ProjectConversationServiceFailures.h"
#include "Mirel/Conversation/Service/ProjectConversationServiceSupport.h"
#include "Mirel/Conversation/Service/ProjectConversationSubscribers.h"
#include "Mirel/Conversation/Service/ProjectConversationTurnProjection.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"
#include "Mirel/Support/SHA256.h"

namespace mirel::conversation {

using Code = ProjectConversationFailure::Code;
using State = ProjectConversationTurnState;
using Failures = ProjectConversationServiceFailures;
namespace Bounds = agent::ProjectConversationBounds;

// ---- construction ----

std::shared_ptr<ProjectConversationService> ProjectConversationService::make(
    std::shared_ptr<ProjectConversationStoring> store,
    std::shared_ptr<agent::RuntimeConnectorProviding> connectorProvider,
    std::shared_ptr<ProjectConversationAttachmentPreparing> attachmentPreparer, Options options) {
    // The constructor is private, which rules out std::make_shared here; handing the new object
    // straight to a shared_ptr is what lets shared_from_this work later.
    return std::shared_ptr<ProjectConversationService>(new ProjectConversationService(
        std::move(store), std::move(connectorProvider), std::move(attachmentPreparer), options));
}

ProjectConversationService::ProjectConversationService(
    std::shared_ptr<ProjectConversationStoring> store,
    std::shared_ptr<agent::RuntimeConnectorProviding> connectorProvider,
    std::shared_ptr<ProjectConversationAttachmentPreparing> attachments, Options options)
    : store_(std::move(store)),
      connectorProvider_(std::move(connectorProvider)),
      attachmentPreparer_(std::move(attachments)),
      options_(options),
      commands_(std::make_unique<ProjectConversationCommandLedger>(
          options.retainedCommandExecutions, options.commandRegistered)),
      subscribers_(std::make_unique<ProjectConversationSubscribers>()),
      watchdogs_(
          std::make_unique<ProjectConversationCancellationWatchdogs>(options.cancellationDeadline)),
      pumps_(std::make_unique<ProjectConversationEventPumps>()) {}

// The parts go in reverse order: the pumps' streams are cancelled and their threads joined first,
// then the watchdogs' timers.
ProjectConversationService::~ProjectConversationService() = default;

// ---- state queries ----

std::optional<ProjectConversationService::ActiveTurn> ProjectConversationService::activeTurn(
    const std::string& projectID) const {
    std::lock_guard lock(mutex_);
    const auto found = activeTurns_.find(projectID);
    return found == activeTurns_.end() ? std::nullopt : std::optional(found->second);
}
bool ProjectConversationService::hasAnyActiveTurn() const {
    std::lock_guard lock(mutex_);
    return !activeTurns_.empty();
}
bool ProjectConversationService::hasCancellationWatchdog(const std::string& projectID) const {
    return watchdogs_->has(projectID);
}
bool ProjectConversationService::hasEventPump(const std::string& projectID) const {
    return pumps_->has(projectID);
}
std::size_t ProjectConversationService::subscriberCount(const std::string& projectID) const {
    return subscribers_->count(projectID);
}
std::size_t ProjectConversationService::commandExecutionCount() const {
    return commands_->count();
}

std::uint64_t ProjectConversationService::generation(const std::string& projectID) const {
    std::lock_guard lock(mutex_);
    return generationLocked(projectID);
}

// The caller must hold the mutex, which is not recursive: a method that already has it calls this
// one and not generation. A project without an entry counts as generation 0.
std::uint64_t ProjectConversationService::generationLocked(const std::string& projectID) const {
    const auto found = sessionGenerations_.find(projectID);
    return found == sessionGenerations_.end() ? 0 : found->second;
}

bool ProjectConversationService::isCurrentSession(const std::string& projectID,
                                                  std::uint64_t generation) const {
    std::lock_guard lock(mutex_);
    // Both tables are read under one lock. A project being closed is not current even while its
    // generation still matches, so work that waited is turned away before the close completes.
    return closingProjects_.count(projectID) == 0 && generationLocked(projectID) == generation;
}

// For work that noted the generation before a wait: noted at 4, it throws if the project is now at
// 5 or closing. The answer holds for the moment of the check, since the lock is released on
// return.
void ProjectConversationService::validateSessionGeneration(std::uint64_t generation,
                                                           const std::string& projectID) const {
    if (!isCurrentSession(projectID, generation)) {
        throw Failures::sessionClosed();
    }
}

// ---- failures and fingerprints ----

ProjectConversationFailure ProjectConversationService::mappedFailure(std::exception_ptr error,
                                                                     bool projectUnchanged) {
    return Failures::mapped(error, projectUnchanged);
}

std::string ProjectConversationService::encodePersistentFingerprint(
    const scene::JSONValue& request) {
    return support::sha256Hex(scene::LosslessJSONValueCodec::encode(request, false));
}

// Hashes what the user asked for, without the project or request identifier. Absent options are
// left out and an empty attachment list counts as absent, so a plain "hi" hashes just its text
// field. Stored turns carry this hash, so changing the fields or their names would make a repeat
// of an already stored request fail as reused.
std::string ProjectConversationService::requestFingerprint(
    const StartProjectConversationTurnRequest& request) {
    scene::JSONObject input{{"text", scene::JSONValue(request.text)}};
    if (request.modelID) {
        input.set("modelID", scene::JSONValue(*request.modelID));
    }
    if (request.reasoningEffort) {
        input.set("reasoningEffort", scene::JSONValue(*request.reasoningEffort));
    }
    if (!request.attachments.empty()) {
        scene::JSONArray attachments;
        for (const auto& attachment : request.attachments) {
            attachments.push_back(toJSON(attachment));
        }
        input.set("attachments", scene::JSONValue(std::move(attachments)));
    }
    return encodePersistentFingerprint(scene::JSONValue(std::move(input)));
}

std::optional<StartProjectConversationTurnResult> ProjectConversationService::replayedResult(
    const StartProjectConversationTurnRequest& request, const std::string& fingerprint,
    const ProjectConversationSnapshot& snapshot) {
    // Searches from the newest turn. The same identifier with another fingerprint throws instead
    // of searching on; a match reports the turn's state as the snapshot has it, which may have
    // moved on since the first answer.
    for (auto turn = snapshot.turns.rbegin(); turn != snapshot.turns.rend(); ++turn) {
        if (turn->requestID != request.requestID) {
            continue;
        }
        if (turn->requestFingerprint != fingerprint) {
            throw Failures::requestIDReused();
        }
        return StartProjectConversationTurnResult{request.projectID,
                                                  request.requestID,
                                                  AgentRuntimeID::codex,
                                                  turn->runtimeThreadID,
                                                  turn->runtimeTurnID,
                                                  turn->state,
                                                  true};
    }
    return std::nullopt;
}

// ---- snapshots ----

ProjectConversationSnapshot ProjectConversationService::snapshot(const std::string& projectID) {
    if (auto stored = store_->load(projectID)) {
        return *stored;
    }
    // Nothing is written here: the empty conversation stays in memory until a mutation saves it.
    return ProjectConversationSnapshot::empty(projectID, servicesupport::now());
}

// The transform can run up to eight times, each time on a freshly loaded snapshot, so any side
// effects must bear repeating. It runs with both locks held and must take neither, whether
// directly or by calling back into mutateSnapshot. An empty result means the transform declined;
// an unchanged one returns the loaded snapshot without a write.
std::optional<ProjectConversationSnapshot> ProjectConversationService::mutateSnapshot(
    const std::string& projectID, const SnapshotTransform& transform) {
    std::lock_guard commit(commitMutex_);
    for (int attempt = 0;; ++attempt) {
        const ProjectConversationSnapshot loaded = snapshot(projectID);
        std::optional<ProjectConversationSnapshot> next;
        {
            // Released before the save, so session queries do not wait for the store's write.
            std::lock_guard lock(mutex_);
            next = transform(loaded);
        }
        if (!next) {
            return std::nullopt;
        }
        if (*next == loaded) {
            return loaded;
        }
        try {
            // The revision that was loaded is the one expected in the store, with 0 standing in
            // when the snapshot has none; a conflict leads to a new load and transform.
            return store_->compareAndSwap(*next, loaded.storageRevision.value_or(0));
        } catch (const ProjectConversationFailure& failure) {
            if (failure.code != Code::sideStoreConflict) {
                throw;
            }
            // Attempts count from 0, so a conflict on attempt 7, the eighth, gives up. Other
            // failures are passed on at once.
            if (attempt >= 7) {
                throw Failures::tooFrequent();
            }
        }
    }
}

ProjectConversationSnapshot ProjectConversationService::snapshotRecoveringStaleTurn(
    const std::string& projectID) {
    const ProjectConversationSnapshot current = snapshot(projectID);
    {
        // A first look that spares the commit lock when there is nothing to recover; a turn listed
        // in activeTurns_ is live, not stale. This lock must be gone before mutateSnapshot, which
        // takes the same mutex.
        std::lock_guard lock(mutex_);
        if (activeTurns_.count(projectID) != 0 || !current.activeTurn()) {
            return current;
        }
    }
    const auto committed = mutateSnapshot(
        projectID,
        [&](const ProjectConversationSnapshot& s) -> std::optional<ProjectConversationSnapshot> {
            const auto stale = s.activeTurn();
            // Checked again because a turn may have started, or another caller ended the stale
            // one, since the first look. Returning the snapshot unchanged avoids a write. The
            // mutex is already held here, so the table is read directly.
            if (activeTurns_.count(projectID) != 0 || !stale) {
                return s;
            }
            const RuntimeDate time = servicesupport::now();
            return endingConversationTurn(s, stale->id,
                                          {stale->runtimeThreadID, stale->runtimeTurnID,
                                           State::disconnected, time, Failures::staleTurn()},
                                          time);
        });
    return committed.value_or(current);
}

LoadProjectConversationResult ProjectConversationService::load(const std::string& projectID) {
    // The identifier is checked before the store is touched.
    Bounds::validateProjectID(projectID);
    return {snapshotRecoveringStaleTurn(projectID)};
}

}  // namespace mirel::conversation
