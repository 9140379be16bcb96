#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "Mirel/Conversation/Service/ProjectConversationUseCases.h"

class QFileDialog;
class QTimer;

namespace mirel::agent {
class AgentProviderModel;
struct AgentRuntimeModel;
}  // namespace mirel::agent

namespace mirel::conversation {

class ProjectConversationArtifactResolving;

// An attachment chosen for the next message, with its thumbnail.
struct WorkspaceConversationDraftAttachment {
    ProjectConversationAttachmentReference reference;
    QImage preview;
};

// A request to reveal a turn in the panel (a clicked notification).
struct WorkspaceConversationNavigationRequest {
    std::string id;
    std::optional<std::string> turnID;
    friend bool operator==(const WorkspaceConversationNavigationRequest&,
                           const WorkspaceConversationNavigationRequest&) = default;
};

// What the status line of the transcript shows.
struct WorkspaceConversationActivity {
    enum class Kind {
        runningTool,
        completed,
        loadingHistory,
        working,
        streaming,
        awaitingApproval,
        submittingApproval,
        cancelling,
        stopNotYet,  // Codex refused the interrupt while busy: the turn goes on
        retrying,    // Codex retries the model service after a retryable failure
        cancelled,
        failed,
        disconnected
    };
    Kind kind = Kind::working;
    QString toolTitle;    // runningTool: the localized action title
    double duration = 0;  // completed: seconds
    QString reason;       // failed, disconnected: the stored failure's sentence, localized
    // cancelling: what the host waits for before it reports the turn's end, when it said
    std::optional<agent::RuntimeTurnEndWait> turnEndWait;
    std::string id() const;  // "tool-<title>", "completed-<seconds>", "working", ...
    friend bool operator==(const WorkspaceConversationActivity&,
                           const WorkspaceConversationActivity&) = default;
};

// One user notification about the agent's progress.
struct ConversationNotificationRequest {
    std::string notificationID;
    std::string kind;  // "agent_needs_attention", "agent_completed", "agent_failed"
    QString title;
    QString body;
    std::string projectID;
    std::optional<std::string> turnID;
};

// Posts user notifications; the model ignores whether one was shown.
class ConversationNotificationScheduling {
public:
    virtual ~ConversationNotificationScheduling() = default;
    virtual void schedule(const ConversationNotificationRequest& request) = 0;
};

// The agent conversation panel of one workspace window: the draft and its attachments, the
// project's stored conversation, the live state of the running turn (streamed text published at
// most every 80 ms, the latest tool, pending approvals), the connection and the failure shown.
// It reaches the agent only through the conversation use cases, each call on a worker thread;
// results come back through the main-thread hand-off and are dropped once the model is gone.
// Main thread only; `changed` follows every change of what the views show.
class WorkspaceConversationModel final : public QObject {
    Q_OBJECT
public:
    // Asks for a file of the kind and calls `chosen` with it once the person picks one (never
    // when they cancel), without a nested event loop.
    using FileChooser =
        std::function<void(ProjectConversationAttachmentKind,
                           std::function<void(const std::filesystem::path& file)> chosen)>;
    using PreviewLoader =
        std::function<QImage(const std::filesystem::path&, ProjectConversationAttachmentKind)>;

    WorkspaceConversationModel(
        std::string projectID, std::string projectName, ProjectConversationUseCases useCases,
        agent::AgentProviderModel& providerModel,
        std::shared_ptr<ProjectConversationArtifactResolving> artifactResolver,
        std::shared_ptr<ConversationNotificationScheduling> notifications,
        QObject* parent = nullptr);
    ~WorkspaceConversationModel() override;

    // ---- lifecycle ----
    void start();
    void connectIfNeeded();
    void reconnectAfterProviderRefresh();
    // Connects again, later, after another program was found holding the agent address.
    void retryWhileTheAddressIsHeld();
    void reloadSnapshot(std::function<void()> done = {});
    // Stops everything, releases the draft attachments and closes the project's session; `done`
    // runs on the main thread afterwards.
    void close(std::function<void()> done = {});

    // ---- events (the subscription feeds these; public for tests) ----
    void receive(const agent::ProjectConversationEvent& event);
    // A batch from the subscription; an overrun one first re-reads the stored conversation.
    void receive(const agent::ConversationEventStream::Batch& batch);
    // Makes the buffered streamed text visible now (the 80 ms timer's work).
    void publishBufferedLiveAssistantText();
    void conversationEventStreamDidEnd();
    void present(std::exception_ptr error);

    // ---- draft and commands ----
    void setDraft(const QString& draft);
    void chooseAttachment(ProjectConversationAttachmentKind kind);
    void removeDraftAttachment(const std::string& id);
    void submitDraft();
    void submitSuggestion(const QString& text);
    void cancelActiveTurn();
    void respondToApproval(const agent::RuntimeApprovalResponse& response);
    void setFailure(std::optional<ProjectConversationFailure> failure);
    void setNavigationRequest(std::optional<WorkspaceConversationNavigationRequest> request);
    void consumeNavigationRequest(const std::string& id);

    // ---- model choice ----
    void selectModel(const std::optional<std::string>& modelID);
    void selectReasoningEffort(const std::optional<std::string>& effort);
    void synchronizeProviderCatalog();
    std::optional<agent::AgentRuntimeModel> selectedModel() const;
    std::optional<agent::AgentRuntimeModel> defaultModel() const;
    std::vector<agent::AgentRuntimeModel> catalog() const;

    // ---- state ----
    const std::string& projectID() const { return projectID_; }
    const std::string& projectName() const { return projectName_; }
    const QString& draft() const { return draft_; }
    const std::vector<WorkspaceConversationDraftAttachment>& draftAttachments() const {
        return draftAttachments_;
    }
    bool isAddingAttachment() const { return isAddingAttachment_; }
    const ProjectConversationSnapshot& snapshot() const { return snapshot_; }
    const std::optional<std::string>& selectedModelID() const { return selectedModelID_; }
    const std::optional<std::string>& selectedReasoningEffort() const {
        return selectedReasoningEffort_;
    }
    const std::optional<ProjectConversationMessage>& pendingUserMessage() const {
        return pendingUserMessage_;
    }
    const QString& liveAssistantText() const { return liveAssistantText_; }
    std::int64_t liveAssistantPresentationRevision() const {
        return liveAssistantPresentationRevision_;
    }
    const std::optional<agent::ProjectConversationToolSummary>& latestTool() const {
        return latestTool_;
    }
    const std::vector<agent::RuntimeApprovalPrompt>& approvals() const { return approvals_; }
    const std::optional<ProjectConversationFailure>& failure() const { return failure_; }
    bool isLoading() const { return isLoading_; }
    bool isSubmitting() const { return isSubmitting_; }
    const std::optional<std::string>& activeRuntimeTurnID() const { return activeRuntimeTurnID_; }
    bool approvalResponseIsPending() const { return approvalResponseIsPending_; }
    const std::optional<ProjectConversationTurnState>& immediateTerminalState() const {
        return immediateTerminalState_;
    }
    bool isRuntimeConnected() const { return isRuntimeConnected_; }
    bool isConnecting() const { return isConnecting_; }
    const std::optional<ProjectConversationFailure>& connectionFailure() const {
        return connectionFailure_;
    }
    const std::optional<WorkspaceConversationNavigationRequest>& navigationRequest() const {
        return navigationRequest_;
    }
    bool cancellationIsPending() const { return cancellationIsPending_; }
    // Codex answered the last Stop without interrupting the live turn.
    bool stopDidNotTakeEffect() const { return stopDidNotTakeEffect_; }
    // Codex reported a retryable failure of the live turn and nothing has followed it yet.
    bool isRetryingModelService() const { return isRetryingModelService_; }
    agent::AgentProviderModel& providerModel() const { return providerModel_; }
    const std::shared_ptr<ProjectConversationArtifactResolving>& artifactResolver() const {
        return artifactResolver_;
    }

    bool canOpenConversation() const;
    bool isTurnActive() const;
    // Whether any conversation model alive now (one per open workspace) has a turn running; the
    // models live on the main thread, and so does this question.
    static bool isAnyTurnActive();
    std::optional<RuntimeDate> providerCheckedAt() const;
    bool canSendDraft() const;
    bool canSteerActiveTurn() const;
    std::optional<WorkspaceConversationActivity> conversationActivity() const;

    static ProjectConversationFailure internalFailure();
    static ProjectConversationFailure providerUnavailableFailure(
        std::optional<int> providerState);  // LocalCodexProviderState as int, none without result

    // Seams: the file chooser (a modal dialog by default, closed when the model goes) and the
    // preview decoder.
    void setFileChooser(FileChooser chooser) { fileChooser_ = std::move(chooser); }
    // The file dialog's name filter for a kind of attachment.
    static QString attachmentNameFilter(ProjectConversationAttachmentKind kind);
    void setPreviewLoader(PreviewLoader loader) { previewLoader_ = std::move(loader); }
    // Streamed text is published at most this often (80 ms).
    static constexpr int kPublicationMilliseconds = 80;

Q_SIGNALS:
    void changed();
    // Only the streamed text changed (the transcript updates its live row alone).
    void liveAssistantTextChanged();
    void snapshotChanged();

private:
    struct Task;
    void startEventTask();
    void stopEventTask();
    void retireEventThread();
    void enqueueLiveAssistantText(const std::string& text);
    void resetLiveAssistantPresentation();
    void scheduleSnapshotRefresh();
    void resetLiveTurnAfterEventStreamEnds();
    void terminalSteps(ProjectConversationTurnState state,
                       const std::optional<ProjectConversationFailure>& failure);
    void notify(const std::string& idPrefix, const std::string& idSuffix, const std::string& kind,
                const QString& title, const QString& body, std::optional<std::string> turnID);
    bool announcesRetry(const agent::ProjectConversationEvent& event) const;
    std::optional<std::string> turnKey(const agent::ProjectConversationEvent& event) const;
    void notifyTurnStopped(const agent::ProjectConversationEvent& event,
                           const std::optional<std::string>& key);
    void receiveDisconnection(const agent::ProjectConversationEvent& event, bool wasActive,
                              const std::optional<std::string>& key);
    void receiveApprovalRequest(const agent::ProjectConversationEvent& event,
                                const std::optional<std::string>& key);
    void receiveTurnCompletion(const agent::ProjectConversationEvent& event,
                               const std::optional<std::string>& key);
    std::optional<ProjectConversationTurnRecord> lastOpenTurn() const;
    void finishConnecting();
    void connectionDidEnd(const std::optional<ProjectConversationFailure>& failure);
    bool presentsProviderUnavailable();
    std::uint64_t beginAction();
    bool recordsRequest(const std::string& requestID) const;
    std::optional<std::string> liveRuntimeTurnID(
        const std::optional<ProjectConversationTurnRecord>& open) const;
    static ProjectConversationMessage pendingMessage(const std::string& requestID,
                                                     const QString& text,
                                                     std::optional<std::string> turnID);
    std::pair<std::optional<std::string>, std::optional<std::string>> selectedModelAndEffort()
        const;
    void startNewTurn();
    void runTurnStart(const StartProjectConversationTurnRequest& request, const QString& text,
                      const std::vector<WorkspaceConversationDraftAttachment>& submitted,
                      std::uint64_t generation);
    void steerActiveTurn();
    void restoreSubmittedDraft(
        const QString& text, const std::vector<WorkspaceConversationDraftAttachment>& attachments);
    void releaseAttachmentReferences(
        const std::vector<ProjectConversationAttachmentReference>& references);
    void finishAction(std::uint64_t generation);
    void installSnapshot(const ProjectConversationSnapshot& loaded);
    void emitChanged();

    const std::string projectID_;
    const std::string projectName_;
    const ProjectConversationUseCases useCases_;
    agent::AgentProviderModel& providerModel_;
    const std::shared_ptr<ProjectConversationArtifactResolving> artifactResolver_;
    const std::shared_ptr<ConversationNotificationScheduling> notifications_;

    QString draft_;
    std::vector<WorkspaceConversationDraftAttachment> draftAttachments_;
    bool isAddingAttachment_ = false;
    ProjectConversationSnapshot snapshot_;
    std::optional<std::string> selectedModelID_;
    std::optional<std::string> selectedReasoningEffort_;
    std::optional<ProjectConversationMessage> pendingUserMessage_;
    QString liveAssistantText_;
    std::int64_t liveAssistantPresentationRevision_ = 0;
    std::optional<agent::ProjectConversationToolSummary> latestTool_;
    std::vector<agent::RuntimeApprovalPrompt> approvals_;
    std::optional<ProjectConversationFailure> failure_;
    // A failure shown only once the live turn has ended (guidance refused as too late).
    std::optional<ProjectConversationFailure> heldEndFailure_;
    bool receivingBatch_ = false;
    bool changedInBatch_ = false;
    bool isLoading_ = false;
    bool isSubmitting_ = false;
    std::optional<std::string> activeRuntimeTurnID_;
    bool approvalResponseIsPending_ = false;
    std::optional<ProjectConversationTurnState> immediateTerminalState_;
    bool isRuntimeConnected_ = false;
    // The connection was made and then lost: the composer stays and the next message reconnects.
    bool reconnectsOnSend_ = false;
    // A message waits for the reconnection it started.
    bool sendsAfterConnecting_ = false;
    bool isConnecting_ = false;
    std::optional<ProjectConversationFailure> connectionFailure_;
    // Connections tried again since another program was found holding the agent address: each
    // comes later than the one before, up to a bound, for as long as the window is open.
    int addressRetries_ = 0;
    static constexpr int kFirstAddressRetryMilliseconds = 1000;
    static constexpr int kLongestAddressRetryMilliseconds = 30000;
    std::optional<WorkspaceConversationNavigationRequest> navigationRequest_;
    bool cancellationIsPending_ = false;
    bool stopDidNotTakeEffect_ = false;
    // The runtime turn whose end the host holds back while it waits for the project lock, and
    // what it waits for.
    std::optional<std::pair<std::string, agent::RuntimeTurnEndWait>> turnEndWait_;
    bool isRetryingModelService_ = false;

    bool loadRunning_ = false;
    bool eventTaskRunning_ = false;
    // New subscriptions made since the last event arrived, after streams that ended while the
    // service still held the turn; past the limit the turn is shown as disconnected.
    int streamResubscriptions_ = 0;
    static constexpr int kMaximumStreamResubscriptions = 5;
    static constexpr int kFirstResubscriptionDelayMilliseconds = 100;
    QString bufferedLiveAssistantText_;
    QTimer* publicationTimer_ = nullptr;
    QTimer* refreshTimer_ = nullptr;
    bool connectionRunning_ = false;
    std::shared_ptr<std::stop_source> connectionStop_;
    bool actionRunning_ = false;
    std::uint64_t actionTaskGeneration_ = 0;
    std::shared_ptr<std::stop_source> actionStop_;
    bool attachmentRunning_ = false;
    std::shared_ptr<std::stop_source> attachmentStop_;
    std::shared_ptr<agent::ConversationEventStream> eventStream_;
    // Handed to the process's thread reaper when stopped (joined before the process exits).
    std::thread eventThread_;
    std::stop_source eventStop_;
    std::uint64_t eventGeneration_ = 0;
    bool closed_ = false;
    // Registers a file the chooser returned, unless the draft stopped taking one meanwhile.
    void addChosenAttachment(ProjectConversationAttachmentKind kind,
                             const std::filesystem::path& file);
    FileChooser fileChooser_;
    // The default chooser's dialog while it shows.
    QPointer<QFileDialog> attachmentDialog_;
    PreviewLoader previewLoader_;
};

}  // namespace mirel::conversation
