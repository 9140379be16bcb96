#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Mirel/Conversation/Service/ProjectConversationStoring.h"
#include "Mirel/Conversation/Service/ProjectConversationUseCases.h"
#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::conversation {

class ProjectConversationCommandLedger;
class ProjectConversationEventPumps;
class ProjectConversationCancellationWatchdogs;
class ProjectConversationSubscribers;

struct ProjectConversationServiceOptions {
    // How long an accepted interrupt may wait for the turn's end.
    std::chrono::milliseconds cancellationDeadline{10000};
    // Finished command executions kept in memory.
    std::size_t retainedCommandExecutions = 1000;
    // Told, with the project's id, when a steer, cancel, approval or clear command has been
    // registered and is about to run, outside the service's lock; tests use it to act at that
    // moment (close the session, say).
    std::function<void(const std::string& projectID)> commandRegistered;
};

// The application's agent conversations, one session per project: it connects a project to its
// runtime connector, records the user's turns before asking the runtime, projects the runtime's
// events into the stored conversation and hands them to the panel's subscriptions, makes steer,
// cancel, approval and clear commands idempotent with receipts, and closes the session of a turn
// whose cancellation the runtime does not confirm in time or whose events it fell behind.
//
// Thread-safe; every call blocks (call it off the main thread). The service keeps the sessions
// (connectors, generations, starting, closing and active turns) under its own mutex and
// orchestrates four parts, each with its own lock (see each part for its threads): the command
// ledger, the event pumps, the cancellation watchdogs and the subscribers. The service's mutex is
// never held while a part, a connector, the store or a subscriber is called, and no part calls
// another part or the service while holding its lock, save the subscribers' delivery (see there).
// The commit lock serialises the load-transform-save rounds and is held across the store's calls;
// the transform runs under the service's mutex inside it (commit, then service) and calls nothing
// outside the service. Work that spans a wait on the store or the runtime records the project's
// session generation first and checks it afterwards. Each project has at most one event pump thread
// and one watchdog thread.
class ProjectConversationService final
    : public std::enable_shared_from_this<ProjectConversationService>,
      public ProjectConversationLoading,
      public ProjectConversationConnecting,
      public ProjectConversationTurnStarting,
      public ProjectConversationTurnSteering,
      public ProjectConversationTurnCancelling,
      public ProjectConversationApprovalResponding,
      public ProjectConversationClearing,
      public ProjectConversationSessionClosing,
      public ProjectConversationEventObserving {
public:
    using Options = ProjectConversationServiceOptions;

    struct ActiveTurn {
        std::string localTurnID;
        std::string requestID;
        std::optional<std::string> runtimeThreadID;
        std::optional<std::string> runtimeTurnID;
        friend bool operator==(const ActiveTurn&, const ActiveTurn&) = default;
    };

    static std::shared_ptr<ProjectConversationService> make(
        std::shared_ptr<ProjectConversationStoring> store,
        std::shared_ptr<agent::RuntimeConnectorProviding> connectorProvider,
        std::shared_ptr<ProjectConversationAttachmentPreparing> attachmentPreparer,
        Options options = {});
    ~ProjectConversationService() override;
    ProjectConversationService(const ProjectConversationService&) = delete;
    ProjectConversationService& operator=(const ProjectConversationService&) = delete;

    LoadProjectConversationResult load(const std::string& projectID) override;
    ConnectProjectConversationResult connectProjectConversation(
        const ConnectProjectConversationRequest& request, std::stop_token stop = {}) override;
    CloseProjectConversationSessionResult closeConversationSession(
        const CloseProjectConversationSessionRequest& request) override;
    StartProjectConversationTurnResult startConversationTurn(
        const StartProjectConversationTurnRequest& request, std::stop_token stop = {}) override;
    SteerProjectConversationTurnResult steerConversationTurn(
        const SteerProjectConversationTurnRequest& request) override;
    CancelProjectConversationTurnResult cancelConversationTurn(
        const CancelProjectConversationTurnRequest& request) override;
    RespondToProjectConversationApprovalResult respondToConversationApproval(
        const RespondToProjectConversationApprovalRequest& request) override;
    ClearProjectConversationResult clearConversation(
        const ClearProjectConversationRequest& request) override;
    std::shared_ptr<agent::ConversationEventStream> observeConversationEvents(
        const agent::ObserveProjectConversationEventsRequest& request) override;

    // The stored conversation with a turn left open by an earlier session closed as
    // disconnected.
    ProjectConversationSnapshot snapshotRecoveringStaleTurn(const std::string& projectID);
    // Loads, transforms and saves by compare-and-swap (at most 8 attempts). The transform runs
    // under the service's lock; returning nothing writes nothing.
    using SnapshotTransform = std::function<std::optional<ProjectConversationSnapshot>(
        const ProjectConversationSnapshot&)>;
    std::optional<ProjectConversationSnapshot> mutateSnapshot(const std::string& projectID,
                                                              const SnapshotTransform& transform);

    // Fingerprints: 64 lower-case hexadecimal digits of SHA-256 over sorted compact JSON.
    static std::string requestFingerprint(const StartProjectConversationTurnRequest& request);
    static std::string encodePersistentFingerprint(const scene::JSONValue& request);
    static std::optional<StartProjectConversationTurnResult> replayedResult(
        const StartProjectConversationTurnRequest& request, const std::string& fingerprint,
        const ProjectConversationSnapshot& snapshot);
    static ProjectConversationFailure mappedFailure(std::exception_ptr error,
                                                    bool projectUnchanged);

    // Whether the runtime runs a turn of any project for this service (the Quit prompt asks).
    bool hasAnyActiveTurn() const;
    // State, for tests and diagnostics.
    std::optional<ActiveTurn> activeTurn(const std::string& projectID) const;
    bool hasCancellationWatchdog(const std::string& projectID) const;
    bool hasEventPump(const std::string& projectID) const;
    std::size_t subscriberCount(const std::string& projectID) const;
    std::size_t commandExecutionCount() const;

private:
    struct StartingTurnReservation {
        std::string requestID;
        std::string fingerprint;
    };
    struct StartAdmission {
        std::uint64_t generation = 0;
        std::optional<StartProjectConversationTurnResult> answer;
    };
    struct RecordedStart {
        std::optional<ProjectConversationSnapshot> snapshot;
        std::optional<StartProjectConversationTurnResult> replay;
    };
    struct StartReservationRelease;
    struct Reservation {
        std::optional<std::pair<std::string, ProjectConversationSnapshot>> reserved;
        std::optional<ProjectConversationCommandResult> replay;
    };

    ProjectConversationService(std::shared_ptr<ProjectConversationStoring> store,
                               std::shared_ptr<agent::RuntimeConnectorProviding> connectorProvider,
                               std::shared_ptr<ProjectConversationAttachmentPreparing> attachments,
                               Options options);

    // Sessions.
    ProjectConversationSnapshot snapshot(const std::string& projectID);
    std::shared_ptr<agent::RuntimeConnector> connector(const std::string& projectID);
    bool closeConnector(const std::string& projectID);
    std::uint64_t generation(const std::string& projectID) const;
    std::uint64_t generationLocked(const std::string& projectID) const;
    bool isCurrentSession(const std::string& projectID, std::uint64_t generation) const;
    void validateSessionGeneration(std::uint64_t generation, const std::string& projectID) const;

    // Starting a turn.
    void forgetLiveTurnStoredAsEnded(const std::string& projectID);
    StartAdmission admitStart(const StartProjectConversationTurnRequest& request,
                              const std::string& fingerprint);
    std::shared_ptr<agent::RuntimeConnector> connectedRuntime(const std::string& projectID,
                                                              std::uint64_t generation,
                                                              std::stop_token stop);
    RecordedStart recordStartingTurn(const StartProjectConversationTurnRequest& request,
                                     const std::string& fingerprint, const std::string& turnID);
    StartProjectConversationTurnResult runStartingTurn(
        const StartProjectConversationTurnRequest& request, const std::string& turnID,
        const std::optional<std::string>& threadID, agent::RuntimeConnector& runtime,
        const std::vector<agent::RuntimeConversationImageInput>& images, std::uint64_t generation,
        std::stop_token stop);
    StartProjectConversationTurnResult recordRuntimeTurn(
        const StartProjectConversationTurnRequest& request, const std::string& turnID,
        const agent::RuntimeTurnStartResult& started);
    void failStartingTurn(const std::string& projectID, const std::string& turnID,
                          const ProjectConversationFailure& failure);

    // Commands.
    template <typename Result, typename Request>
    Result runCommand(ProjectConversationCommandKind kind, const Request& request,
                      ProjectConversationCommandResult (ProjectConversationService::*execute)(
                          const Request&, const std::string&));
    std::optional<ProjectConversationSnapshot> snapshotWithoutReceipt(
        const std::string& projectID, ProjectConversationCommandKind kind,
        const std::string& requestID);
    Reservation reserveCommand(ProjectConversationCommandKind kind, const std::string& projectID,
                               const std::string& requestID,
                               const std::optional<std::string>& targetID,
                               const std::optional<std::string>& fingerprint,
                               const std::string& token);
    ProjectConversationCommandResult finalize(
        const ProjectConversationCommandResult& result, const std::string& projectID,
        const std::string& requestID, const std::string& token,
        const std::optional<ProjectConversationMessage>& message = std::nullopt);
    ProjectConversationCommandResult executeSteer(
        const SteerProjectConversationTurnRequest& request, const std::string& token);
    // Drops the steer's own reservation again, for guidance that ran nowhere.
    void releaseSteerReservation(const std::string& projectID, const std::string& requestID,
                                 const std::string& token);
    ProjectConversationCommandResult executeCancel(
        const CancelProjectConversationTurnRequest& request, const std::string& token);
    bool interruptActiveTurn(const CancelProjectConversationTurnRequest& request,
                             const ActiveTurn& active);
    ProjectConversationCommandResult executeApproval(
        const RespondToProjectConversationApprovalRequest& request, const std::string& token);
    ProjectConversationCommandResult executeClear(const ClearProjectConversationRequest& request,
                                                  const std::string& token);
    ProjectConversationCommandResult clearTranscript(const ClearProjectConversationRequest& request,
                                                     const std::string& token);

    // Events.
    void ensureRuntimeEventPump(const std::shared_ptr<agent::RuntimeConnector>& connector,
                                const std::string& projectID);
    void runtimeEventPumpDidFinish(const std::string& projectID, std::uint64_t generation);
    void runtimeEventPumpFellBehind(const std::string& projectID, std::uint64_t generation);
    void receiveRuntimeEvent(const agent::ProjectConversationEvent& event);
    // A backlog of the runtime's events, in order: the events that change the stored
    // conversation in a row are stored in one write, so a backlog costs one write of the
    // conversation and not one each.
    void receiveRuntimeEvents(const std::vector<agent::ProjectConversationEvent>& events);
    // Stores what `events` (consecutive, none of them text, and none but the last one that
    // starts or ends a turn) do in one write, then settles and broadcasts each as the single
    // intake does. False when the write failed (nothing was stored).
    bool receiveRecordedRuntimeEvents(const std::vector<agent::ProjectConversationEvent>& events);
    // What an event does to the stored conversation `s`; nothing when it concerns no live turn.
    std::optional<ProjectConversationSnapshot> projectedRuntimeEventLocked(
        const agent::ProjectConversationEvent& event, const ProjectConversationSnapshot& s,
        std::optional<std::string>& localTurnID) const;
    void forwardTextDelta(const agent::ProjectConversationEvent& event);
    // Keeps the live turn's streamed text, and forgets a message's once it completes.
    void keepStreamedText(const agent::ProjectConversationEvent& event);
    bool recordRuntimeEvent(const agent::ProjectConversationEvent& event,
                            std::optional<std::string>& localTurnID);
    void settleActiveTurn(const agent::ProjectConversationEvent& event,
                          const std::optional<std::string>& localTurnID);
    std::optional<std::string> localTurnID(const agent::ProjectConversationEvent& event,
                                           const ProjectConversationSnapshot& snapshot) const;
    std::optional<std::string> localTurnIDLocked(const agent::ProjectConversationEvent& event,
                                                 const ProjectConversationSnapshot& snapshot) const;
    void broadcast(const agent::ProjectConversationEvent& event);
    void markActiveTurnRunning(const std::string& projectID);

    // Watchdog.
    void startCancellationWatchdog(const std::string& projectID, const ActiveTurn& turn);
    void cancellationWatchdogExpired(const std::string& watchdogID, const std::string& projectID);
    // Closes the project's connector, which ends its runtime session and whatever that session
    // runs, and stores `turn` (when given and still live) as disconnected with `failure`, keeping
    // the text it streamed. The caller holds the project in `closingProjects_` and has stopped or
    // retired its pump.
    void endTurnClosingSession(const std::string& projectID, const std::optional<ActiveTurn>& turn,
                               const ProjectConversationFailure& failure);

    const std::shared_ptr<ProjectConversationStoring> store_;
    const std::shared_ptr<agent::RuntimeConnectorProviding> connectorProvider_;
    const std::shared_ptr<ProjectConversationAttachmentPreparing> attachmentPreparer_;
    const Options options_;

    // Guards the session tables below; snapshot transforms run under it.
    mutable std::mutex mutex_;
    // Serialises load-transform-save rounds (taken before `mutex_`, never while holding it).
    std::mutex commitMutex_;
    std::map<std::string, std::shared_ptr<agent::RuntimeConnector>> connectors_;
    std::map<std::string, StartingTurnReservation> startingProjects_;
    std::set<std::string> closingProjects_;
    std::map<std::string, std::uint64_t> sessionGenerations_;
    std::map<std::string, ActiveTurn> activeTurns_;
    // The text each project's live turn streamed, by item, until the item completes: a turn that
    // ends with messages unfinished (Quit, a lost host) keeps them, as a lost Codex keeps them.
    struct StreamedAnswer {
        std::string localTurnID;
        std::map<std::string, std::string> textByItem;
        // Items that streamed before Codex retried the model service and not since: abandoned.
        std::set<std::string> abandonedItems;
    };
    std::map<std::string, StreamedAnswer> streamedAnswers_;
    // The runtime turn whose end the host holds back while it waits for the project lock, and
    // what it waits for: no watchdog takes that turn for lost meanwhile.
    struct TurnEndWait {
        std::string runtimeTurnID;
        agent::RuntimeTurnEndWait wait;
    };
    std::map<std::string, TurnEndWait> turnEndWaits_;

    const std::unique_ptr<ProjectConversationCommandLedger> commands_;
    const std::unique_ptr<ProjectConversationSubscribers> subscribers_;
    const std::unique_ptr<ProjectConversationCancellationWatchdogs> watchdogs_;
    const std::unique_ptr<ProjectConversationEventPumps> pumps_;
};

}  // namespace mirel::conversation
