#include "Mirel/Conversation/Panel/WorkspaceConversationModel.h"

#include <QFileDialog>
#include <QImageReader>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <set>

#include "Mirel/Agent/Providers/AgentProviderModel.h"
#include "Mirel/Conversation/Panel/ProjectConversationArtifactResolving.h"
#include "Mirel/Conversation/Panel/WorkspaceConversationToolPresentation.h"
#include "Mirel/Conversation/Service/FileProjectConversationAttachmentStore.h"
#include "Mirel/Support/FailurePresentation.h"
#include "Mirel/Support/MainThread.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Support/UUID.h"
#include "Mirel/Widgets/Localization.h"

namespace mirel::conversation {

using agent::ProjectConversationEvent;
using agent::ProjectConversationEventKind;
using EventKind = ProjectConversationEventKind;
using Code = ProjectConversationFailure::Code;
using State = ProjectConversationTurnState;
using ProviderState = agent::LocalCodexProviderState;

namespace {

// Every conversation model alive, for questions asked across windows (quitting).
std::set<const WorkspaceConversationModel*>& liveModels() {
    static std::set<const WorkspaceConversationModel*> models;
    return models;
}
constexpr int kMaximumBufferedCharacters = 32768;
constexpr int kRefreshMilliseconds = 20;

std::string makeRequestID() {
    return "conversation_request_" + support::makeLowercaseUUIDString();
}

bool isConnectionCode(Code code) {
    return code == Code::runtimeUnavailable || code == Code::runtimeProxyUnavailable ||
           code == Code::runtimeHostTimedOut || code == Code::authenticationRequired;
}

// The last `count` user-perceived characters (counted as UTF-16 code points: close enough for a
// display buffer and never splits a surrogate pair).
QString lastCharacters(const QString& text, int count) {
    if (text.size() <= count) {
        return text;
    }
    int start = text.size() - count;
    if (start > 0 && text.at(start).isLowSurrogate()) {
        ++start;
    }
    return text.mid(start);
}

// What an ended turn shows: how long a completed one took, or how it ended.
std::optional<WorkspaceConversationActivity> terminalActivity(
    State state, const ProjectConversationTurnRecord* turn) {
    using Kind = WorkspaceConversationActivity::Kind;
    switch (state) {
        case State::completed: {
            double seconds = 0;
            if (turn != nullptr) {
                const auto end = turn->completedAt.value_or(std::chrono::system_clock::now());
                seconds =
                    std::max(0.0, std::chrono::duration<double>(end - turn->startedAt).count());
            }
            return WorkspaceConversationActivity{Kind::completed, {}, seconds};
        }
        case State::failed:
            return WorkspaceConversationActivity{Kind::failed, {}, 0};
        case State::cancelled:
            return WorkspaceConversationActivity{Kind::cancelled, {}, 0};
        case State::disconnected:
            return WorkspaceConversationActivity{Kind::disconnected, {}, 0};
        default:
            return std::nullopt;
    }
}

struct RegisteredAttachment {
    ProjectConversationAttachmentReference reference;
    QImage preview;
};

// Registers the chosen file and decodes its preview; a file without a preview is released and
// refused.
RegisteredAttachment registeredAttachment(const ProjectConversationUseCases& useCases,
                                          const std::string& projectID,
                                          ProjectConversationAttachmentKind kind,
                                          const std::filesystem::path& file, std::stop_token stop,
                                          const WorkspaceConversationModel::PreviewLoader& loader) {
    support::throwIfCancelled(stop);
    const auto reference = useCases.attachmentReferences->registerAttachment(
        {projectID, makeRequestID(), kind, file}, stop);
    QImage preview = loader ? loader(file, kind) : QImage();
    if (preview.isNull()) {
        useCases.attachmentReferences->releaseAttachment(projectID, reference.id);
        throw ProjectConversationFailure(Code::invalidAttachment,
                                         "The selected attachment could not be used.", false, true,
                                         "Choose another image or video and retry.");
    }
    return {reference, preview};
}

}  // namespace

std::string WorkspaceConversationActivity::id() const {
    switch (kind) {
        case Kind::runningTool:
            return "tool-" + toolTitle.toStdString();
        case Kind::completed:
            return "completed-" + std::to_string(duration);
        case Kind::loadingHistory:
            return "loading-history";
        case Kind::working:
            return "working";
        case Kind::streaming:
            return "streaming";
        case Kind::awaitingApproval:
            return "awaiting-approval";
        case Kind::submittingApproval:
            return "submitting-approval";
        case Kind::cancelling:
            return "cancelling";
        case Kind::cancelled:
            return "cancelled";
        case Kind::failed:
            return "failed";
        case Kind::disconnected:
            return "disconnected";
    }
    return {};
}

WorkspaceConversationModel::WorkspaceConversationModel(
    std::string projectID, std::string projectName, ProjectConversationUseCases useCases,
    agent::AgentProviderModel& providerModel,
    std::shared_ptr<ProjectConversationArtifactResolving> artifactResolver,
    std::shared_ptr<ConversationNotificationScheduling> notifications, QObject* parent)
    : QObject(parent),
      projectID_(std::move(projectID)),
      projectName_(std::move(projectName)),
      useCases_(std::move(useCases)),
      providerModel_(providerModel),
      artifactResolver_(std::move(artifactResolver)),
      notifications_(std::move(notifications)),
      snapshot_(ProjectConversationSnapshot::empty(projectID_, std::chrono::system_clock::now())) {
    publicationTimer_ = new QTimer(this);
    publicationTimer_->setSingleShot(true);
    publicationTimer_->setTimerType(Qt::PreciseTimer);
    publicationTimer_->setInterval(kPublicationMilliseconds);
    connect(publicationTimer_, &QTimer::timeout, this,
            &WorkspaceConversationModel::publishBufferedLiveAssistantText);
    refreshTimer_ = new QTimer(this);
    refreshTimer_->setSingleShot(true);
    refreshTimer_->setInterval(kRefreshMilliseconds);
    connect(refreshTimer_, &QTimer::timeout, this, [this] { reloadSnapshot(); });
    connect(&providerModel_, &agent::AgentProviderModel::changed, this,
            &WorkspaceConversationModel::changed);
    fileChooser_ =
        [](ProjectConversationAttachmentKind kind) -> std::optional<std::filesystem::path> {
        const QString filter = attachmentNameFilter(kind);
        QFileDialog dialog(nullptr);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setNameFilter(filter);
        dialog.setLabelText(QFileDialog::Accept,
                            widgets::localized("workspace.conversation.attachment.choose"));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
            return std::nullopt;
        }
        return std::filesystem::path(dialog.selectedFiles().front().toStdString());
    };
    previewLoader_ = [](const std::filesystem::path& file,
                        ProjectConversationAttachmentKind kind) -> QImage {
        try {
            if (kind == ProjectConversationAttachmentKind::image) {
                QImageReader reader(QString::fromStdString(file.string()));
                reader.setAutoTransform(true);
                const QSize size = reader.size();
                if (size.isValid() && std::max(size.width(), size.height()) > 1024) {
                    reader.setScaledSize(size.scaled(1024, 1024, Qt::KeepAspectRatio));
                }
                return reader.read();
            }
            const auto frames = ProjectConversationAttachmentEncoder::decodeVideoFrames(file);
            return frames.empty() ? QImage() : frames.front();
        } catch (...) {
            return QImage();
        }
    };
    liveModels().insert(this);
}

WorkspaceConversationModel::~WorkspaceConversationModel() {
    liveModels().erase(this);
    stopEventTask();
    for (const auto& stop : {connectionStop_, actionStop_, attachmentStop_}) {
        if (stop) {
            stop->request_stop();
        }
    }
}

void WorkspaceConversationModel::emitChanged() {
    Q_EMIT changed();
}

// ---- derived flags ----

bool WorkspaceConversationModel::canOpenConversation() const {
    const auto& result = providerModel_.result();
    // A connection lost after it was made keeps the composer: the next message reconnects, as the
    // agents sheet tells the user.
    return (isRuntimeConnected_ || reconnectsOnSend_) && result &&
           result->state == ProviderState::connected &&
           !providerModel_.hasProviderInspectionFailure();
}

std::optional<ProjectConversationTurnRecord> WorkspaceConversationModel::lastOpenTurn() const {
    return snapshot_.activeTurn();
}

bool WorkspaceConversationModel::isAnyTurnActive() {
    return std::any_of(
        liveModels().begin(), liveModels().end(),
        [](const WorkspaceConversationModel* model) { return model->isTurnActive(); });
}

bool WorkspaceConversationModel::isTurnActive() const {
    if (immediateTerminalState_) {
        return false;
    }
    return isSubmitting_ || activeRuntimeTurnID_.has_value() || lastOpenTurn().has_value();
}

std::optional<RuntimeDate> WorkspaceConversationModel::providerCheckedAt() const {
    const auto& result = providerModel_.result();
    return result ? std::optional(result->checkedAt) : std::nullopt;
}

bool WorkspaceConversationModel::canSteerActiveTurn() const {
    if (!isTurnActive() || isSubmitting_ || cancellationIsPending_ || approvalResponseIsPending_ ||
        !approvals_.empty()) {
        return false;
    }
    if (activeRuntimeTurnID_) {
        return true;
    }
    const auto open = lastOpenTurn();
    return open && open->runtimeTurnID.has_value();
}

bool WorkspaceConversationModel::canSendDraft() const {
    if (!canOpenConversation() || isAddingAttachment_ || providerModel_.isChecking()) {
        return false;
    }
    const bool hasText = !draft_.trimmed().isEmpty();
    if (!isTurnActive()) {
        return hasText || !draftAttachments_.empty();
    }
    return canSteerActiveTurn() && hasText && draftAttachments_.empty();
}

ProjectConversationFailure WorkspaceConversationModel::internalFailure() {
    return {Code::internalError, "Mirel could not update this project conversation.", true, false,
            "Retry the conversation action."};
}

ProjectConversationFailure WorkspaceConversationModel::providerUnavailableFailure(
    std::optional<int> providerState) {
    if (providerState == static_cast<int>(ProviderState::notInstalled)) {
        return {Code::runtimeUnavailable, "Mirel could not find a local Codex installation.", false,
                true, "Install Codex, then refresh its status in Agents."};
    }
    if (providerState == static_cast<int>(ProviderState::authenticationRequired)) {
        return {Code::authenticationRequired, "Codex requires the user to sign in.", false, true,
                "Sign in to Codex, then refresh its status in Agents."};
    }
    return {Code::runtimeUnavailable, "The local Codex provider is unavailable.", true, true,
            "Review its status in Agents, then retry."};
}

std::optional<WorkspaceConversationActivity> WorkspaceConversationModel::conversationActivity()
    const {
    using Kind = WorkspaceConversationActivity::Kind;
    const auto make = [](Kind kind) { return WorkspaceConversationActivity{kind, {}, 0}; };
    if (isLoading_) {
        return make(Kind::loadingHistory);
    }
    if (cancellationIsPending_) {
        return make(Kind::cancelling);
    }
    if (approvalResponseIsPending_) {
        return make(Kind::submittingApproval);
    }
    if (!approvals_.empty()) {
        return make(Kind::awaitingApproval);
    }
    if (latestTool_ && latestTool_->state == agent::ProjectConversationToolState::running) {
        return WorkspaceConversationActivity{
            Kind::runningTool, WorkspaceConversationToolPresentation::title(*latestTool_), 0};
    }
    if (!liveAssistantText_.isEmpty()) {
        return make(Kind::streaming);
    }
    if (isSubmitting_) {
        return make(Kind::working);
    }
    if (immediateTerminalState_) {
        return terminalActivity(*immediateTerminalState_,
                                snapshot_.turns.empty() ? nullptr : &snapshot_.turns.back());
    }
    if (const auto open = lastOpenTurn()) {
        return make(open->state == State::awaitingApproval ? Kind::awaitingApproval
                                                           : Kind::working);
    }
    if (activeRuntimeTurnID_) {
        return make(Kind::working);
    }
    if (snapshot_.turns.empty()) {
        return std::nullopt;
    }
    return terminalActivity(snapshot_.turns.back().state, &snapshot_.turns.back());
}

// ---- lifecycle ----

void WorkspaceConversationModel::start() {
    connectIfNeeded();
    if (loadRunning_ || eventTaskRunning_ || closed_) {
        return;
    }
    isLoading_ = true;
    loadRunning_ = true;
    emitChanged();
    reloadSnapshot([this] {
        isLoading_ = false;
        loadRunning_ = false;
        emitChanged();
    });
    startEventTask();
}

void WorkspaceConversationModel::startEventTask() {
    eventTaskRunning_ = true;
    const std::uint64_t generation = ++eventGeneration_;
    std::shared_ptr<agent::ConversationEventStream> stream;
    try {
        stream = useCases_.observeEvents->observeConversationEvents({projectID_});
    } catch (...) {
        present(std::current_exception());
        conversationEventStreamDidEnd();
        return;
    }
    eventStream_ = stream;
    QPointer<WorkspaceConversationModel> guard(this);
    eventThread_ =
        std::make_unique<std::jthread>([guard, stream, generation](std::stop_token stop) {
            while (auto event = stream->next(stop)) {
                if (stop.stop_requested()) {
                    return;
                }
                support::postToMainThread([guard, generation, event = *event] {
                    if (guard && guard->eventGeneration_ == generation) {
                        guard->receive(event);
                    }
                });
            }
            if (stop.stop_requested()) {
                return;
            }
            support::postToMainThread([guard, generation] {
                if (guard && guard->eventGeneration_ == generation) {
                    guard->conversationEventStreamDidEnd();
                }
            });
        });
}

void WorkspaceConversationModel::stopEventTask() {
    ++eventGeneration_;
    if (eventStream_) {
        eventStream_->cancel();
    }
    eventThread_.reset();  // requests stop and joins
    eventStream_.reset();
    eventTaskRunning_ = false;
}

void WorkspaceConversationModel::connectIfNeeded() {
    if (connectionRunning_ || isRuntimeConnected_ || isTurnActive() || closed_) {
        return;
    }
    connectionRunning_ = true;
    isConnecting_ = true;
    connectionFailure_.reset();
    connectionStop_ = std::make_shared<std::stop_source>();
    emitChanged();
    const auto stop = connectionStop_;
    // The provider model is the application's and may answer after this window's model is gone.
    QPointer<WorkspaceConversationModel> guard(this);
    providerModel_.prepareForAutomaticConnection([guard, this, stop](bool ready) {
        if (!guard) {
            return;
        }
        if (!ready || stop->stop_requested()) {
            finishConnecting();
            return;
        }
        const auto useCases = useCases_;
        const std::string projectID = projectID_;
        support::runInBackground(
            this,
            [useCases, projectID, stop] {
                return useCases.connect->connectProjectConversation({projectID}, stop->get_token());
            },
            [this, stop](support::Outcome<ConnectProjectConversationResult> outcome) {
                if (stop->stop_requested() ||
                    support::isCancellation<ProjectConversationFailure>(outcome.failure())) {
                    finishConnecting();
                    return;
                }
                if (!outcome.succeeded()) {
                    connectionDidEnd(
                        support::presentedFailure(outcome.failure(), internalFailure()));
                } else if (outcome.get().projectID != projectID_) {
                    connectionDidEnd(internalFailure());
                } else {
                    connectionDidEnd(std::nullopt);
                }
            });
    });
}

void WorkspaceConversationModel::finishConnecting() {
    isConnecting_ = false;
    connectionRunning_ = false;
    sendsAfterConnecting_ = false;
    emitChanged();
}

void WorkspaceConversationModel::connectionDidEnd(
    const std::optional<ProjectConversationFailure>& failure) {
    if (failure) {
        isRuntimeConnected_ = false;
        connectionFailure_ = failure;
    } else {
        isRuntimeConnected_ = true;
        reconnectsOnSend_ = false;
        connectionFailure_.reset();
    }
    providerModel_.setProjectConnectionFailure(failure);
    // The message that asked for the connection goes now; after a failure it stays in the
    // composer.
    const bool send = sendsAfterConnecting_;
    finishConnecting();
    if (send && !failure) {
        startNewTurn();
    } else if (send) {
        failure_ = connectionFailure_;
        emitChanged();
    }
}

void WorkspaceConversationModel::reconnectAfterProviderRefresh() {
    const auto& result = providerModel_.result();
    if (!result || result->state != ProviderState::connected ||
        providerModel_.hasProviderInspectionFailure() || isRuntimeConnected_) {
        return;
    }
    connectIfNeeded();
}

void WorkspaceConversationModel::installSnapshot(const ProjectConversationSnapshot& loaded) {
    if (snapshot_.storageRevision &&
        loaded.storageRevision.value_or(0) < *snapshot_.storageRevision) {
        return;
    }
    snapshot_ = loaded;
    if (pendingUserMessage_ && pendingUserMessage_->requestID) {
        for (const auto& message : snapshot_.messages) {
            if (message.requestID == pendingUserMessage_->requestID) {
                pendingUserMessage_.reset();
                break;
            }
        }
    }
    if (!immediateTerminalState_) {
        const auto open = lastOpenTurn();
        activeRuntimeTurnID_ = open ? open->runtimeTurnID : std::nullopt;
    }
    Q_EMIT snapshotChanged();
    emitChanged();
}

void WorkspaceConversationModel::reloadSnapshot(std::function<void()> done) {
    const auto useCases = useCases_;
    const std::string projectID = projectID_;
    support::runInBackground(
        this, [useCases, projectID] { return useCases.load->load(projectID); },
        [this, done](support::Outcome<LoadProjectConversationResult> outcome) {
            try {
                installSnapshot(outcome.get().snapshot);
            } catch (...) {
                present(std::current_exception());
            }
            if (done) {
                done();
            }
        });
}

void WorkspaceConversationModel::close(std::function<void()> done) {
    closed_ = true;
    resetLiveAssistantPresentation();
    cancellationIsPending_ = false;
    for (const auto& stop : {connectionStop_, attachmentStop_, actionStop_}) {
        if (stop) {
            stop->request_stop();
        }
    }
    std::vector<ProjectConversationAttachmentReference> references;
    for (const auto& attachment : draftAttachments_) {
        references.push_back(attachment.reference);
    }
    draftAttachments_.clear();
    stopEventTask();
    refreshTimer_->stop();
    isConnecting_ = false;
    isRuntimeConnected_ = false;
    connectionRunning_ = false;
    loadRunning_ = false;
    const auto useCases = useCases_;
    const std::string projectID = projectID_;
    support::runInBackground(
        this,
        [useCases, projectID, references] {
            for (const auto& reference : references) {
                useCases.attachmentReferences->releaseAttachment(projectID, reference.id);
            }
            try {
                useCases.closeSession->closeConversationSession({projectID});
            } catch (...) {
                // The model is reset regardless.
            }
        },
        [this, done](support::Outcome<void>) {
            resetLiveAssistantPresentation();
            emitChanged();
            if (done) {
                done();
            }
        });
    emitChanged();
}

// ---- events ----

std::optional<std::string> WorkspaceConversationModel::turnKey(
    const ProjectConversationEvent& event) const {
    if (event.runtimeTurnID) {
        return event.runtimeTurnID;
    }
    if (activeRuntimeTurnID_) {
        return activeRuntimeTurnID_;
    }
    if (const auto open = lastOpenTurn()) {
        return open->runtimeTurnID ? open->runtimeTurnID : std::optional(open->id);
    }
    return std::nullopt;
}

void WorkspaceConversationModel::notify(const std::string& idPrefix, const std::string& idSuffix,
                                        const std::string& kind, const QString& title,
                                        const QString& body, std::optional<std::string> turnID) {
    if (!notifications_) {
        return;
    }
    notifications_->schedule(
        {idPrefix + idSuffix, kind, title, body, projectID_, std::move(turnID)});
}

void WorkspaceConversationModel::terminalSteps(
    State state, const std::optional<ProjectConversationFailure>& failure) {
    immediateTerminalState_ = state;
    activeRuntimeTurnID_.reset();
    cancellationIsPending_ = false;
    resetLiveAssistantPresentation();
    latestTool_.reset();
    approvals_.clear();
    if (failure) {
        failure_ = failure;
    }
}

// Tells the person that the agent's task stopped.
void WorkspaceConversationModel::notifyTurnStopped(const ProjectConversationEvent& event,
                                                   const std::optional<std::string>& key) {
    const QString project = QString::fromStdString(projectName_);
    const QString body =
        event.failure ? QString::fromStdString(event.failure->message)
                      : widgets::localized("workspace.conversation.notification.stopped.body",
                                           {{"project", project}});
    notify("agent-failed-", event.id, "agent_failed",
           widgets::localized("workspace.conversation.notification.stopped.title"), body, key);
}

void WorkspaceConversationModel::receiveDisconnection(const ProjectConversationEvent& event,
                                                      bool wasActive,
                                                      const std::optional<std::string>& key) {
    terminalSteps(State::disconnected, event.failure);
    reconnectsOnSend_ = reconnectsOnSend_ || isRuntimeConnected_;
    isRuntimeConnected_ = false;
    connectionFailure_ = event.failure;
    if (event.failure && event.failure->code != Code::cancelled) {
        providerModel_.setProjectConnectionFailure(event.failure);
    }
    if (wasActive) {
        notifyTurnStopped(event, key);
    }
}

void WorkspaceConversationModel::receiveApprovalRequest(const ProjectConversationEvent& event,
                                                        const std::optional<std::string>& key) {
    if (event.approval && std::none_of(approvals_.begin(), approvals_.end(),
                                       [&](const auto& a) { return a.id == event.approval->id; })) {
        approvals_.push_back(*event.approval);
        const QString project = QString::fromStdString(projectName_);
        notify("agent-approval-", event.id, "agent_needs_attention",
               widgets::localized("workspace.conversation.notification.approval.title"),
               widgets::localized("workspace.conversation.notification.approval.body",
                                  {{"project", project},
                                   {"request", QString::fromStdString(event.approval->title)}}),
               key);
    }
    if (event.runtimeTurnID) {
        activeRuntimeTurnID_ = event.runtimeTurnID;
    }
}

void WorkspaceConversationModel::receiveTurnCompletion(const ProjectConversationEvent& event,
                                                       const std::optional<std::string>& key) {
    const State state = event.turnState.value_or(State::completed);
    terminalSteps(state, event.failure);
    if (state != State::completed) {
        return;
    }
    notify("agent-completed-", event.id, "agent_completed",
           widgets::localized("workspace.conversation.notification.completed.title"),
           widgets::localized("workspace.conversation.notification.completed.body",
                              {{"project", QString::fromStdString(projectName_)}}),
           key);
}

void WorkspaceConversationModel::receive(const ProjectConversationEvent& event) {
    if (closed_) {
        return;
    }
    const bool wasActive = isTurnActive();
    const auto key = turnKey(event);
    switch (event.kind) {
        case EventKind::runtimeConnected:
            isRuntimeConnected_ = true;
            reconnectsOnSend_ = false;
            connectionFailure_.reset();
            providerModel_.setProjectConnectionFailure(std::nullopt);
            break;
        case EventKind::runtimeDisconnected:
            receiveDisconnection(event, wasActive, key);
            break;
        case EventKind::turnStarted:
            immediateTerminalState_.reset();
            if (event.runtimeTurnID) {
                activeRuntimeTurnID_ = event.runtimeTurnID;
            }
            break;
        case EventKind::assistantTextDelta:
            if (event.text) {
                enqueueLiveAssistantText(*event.text);
            }
            return;  // nothing else changes until the publication
        case EventKind::assistantMessageCompleted:
            resetLiveAssistantPresentation();
            break;
        case EventKind::toolStarted:
        case EventKind::toolCompleted:
            latestTool_ = event.tool;
            break;
        case EventKind::approvalRequested:
            receiveApprovalRequest(event, key);
            break;
        case EventKind::approvalResolved:
            if (event.text) {
                std::erase_if(approvals_, [&](const auto& a) { return a.id == *event.text; });
            }
            break;
        case EventKind::turnCompleted:
            receiveTurnCompletion(event, key);
            break;
        case EventKind::warning:
            return;
        case EventKind::failed:
            terminalSteps(State::failed, event.failure);
            notifyTurnStopped(event, key);
            break;
    }
    if (event.kind != EventKind::runtimeConnected) {
        scheduleSnapshotRefresh();
    }
    emitChanged();
}

void WorkspaceConversationModel::enqueueLiveAssistantText(const std::string& text) {
    bufferedLiveAssistantText_ += QString::fromStdString(text);
    if (bufferedLiveAssistantText_.size() > kMaximumBufferedCharacters) {
        bufferedLiveAssistantText_ =
            lastCharacters(bufferedLiveAssistantText_, kMaximumBufferedCharacters);
    }
    if (!publicationTimer_->isActive()) {
        publicationTimer_->start();
    }
}

void WorkspaceConversationModel::publishBufferedLiveAssistantText() {
    if (liveAssistantText_ == bufferedLiveAssistantText_) {
        return;
    }
    const bool wasEmpty = liveAssistantText_.isEmpty();
    liveAssistantText_ = bufferedLiveAssistantText_;
    ++liveAssistantPresentationRevision_;
    Q_EMIT liveAssistantTextChanged();
    if (wasEmpty) {
        emitChanged();  // the activity becomes "streaming"
    }
}

void WorkspaceConversationModel::resetLiveAssistantPresentation() {
    publicationTimer_->stop();
    bufferedLiveAssistantText_.clear();
    if (!liveAssistantText_.isEmpty()) {
        liveAssistantText_.clear();
        ++liveAssistantPresentationRevision_;
        Q_EMIT liveAssistantTextChanged();
    }
}

void WorkspaceConversationModel::scheduleSnapshotRefresh() {
    refreshTimer_->start();
}

void WorkspaceConversationModel::resetLiveTurnAfterEventStreamEnds() {
    immediateTerminalState_ = State::disconnected;
    activeRuntimeTurnID_.reset();
    resetLiveAssistantPresentation();
    latestTool_.reset();
    approvals_.clear();
}

void WorkspaceConversationModel::conversationEventStreamDidEnd() {
    eventThread_.reset();
    eventStream_.reset();
    eventTaskRunning_ = false;
    reloadSnapshot([this] {
        if (!isTurnActive()) {
            return;
        }
        std::string endKey = "unknown";
        if (activeRuntimeTurnID_) {
            endKey = *activeRuntimeTurnID_;
        } else if (const auto open = lastOpenTurn()) {
            endKey = open->runtimeTurnID.value_or(open->id);
        }
        resetLiveTurnAfterEventStreamEnds();
        cancellationIsPending_ = false;
        failure_ = ProjectConversationFailure(
            Code::runtimeUnavailable, "The Codex event connection ended before the turn finished.",
            true, false, "Start a new turn to continue.");
        notify("agent-disconnected-", endKey, "agent_failed",
               widgets::localized("workspace.conversation.notification.stopped.title"),
               widgets::localized("workspace.conversation.notification.disconnected.body",
                                  {{"project", QString::fromStdString(projectName_)}}),
               endKey == "unknown" ? std::nullopt : std::optional(endKey));
        emitChanged();
    });
}

void WorkspaceConversationModel::present(std::exception_ptr error) {
    const auto failure = support::presentedFailure(error, internalFailure());
    if (!failure) {
        return;
    }
    failure_ = failure;
    if (isConnectionCode(failure->code)) {
        reconnectsOnSend_ = reconnectsOnSend_ || isRuntimeConnected_;
        isRuntimeConnected_ = false;
        connectionFailure_ = failure;
        providerModel_.setProjectConnectionFailure(failure);
    }
    emitChanged();
}

// ---- draft ----

void WorkspaceConversationModel::setDraft(const QString& draft) {
    if (draft_ == draft) {
        return;
    }
    draft_ = draft;
    emitChanged();
}

void WorkspaceConversationModel::setFailure(std::optional<ProjectConversationFailure> failure) {
    if (failure_ == failure) {
        return;
    }
    failure_ = std::move(failure);
    emitChanged();
}

void WorkspaceConversationModel::chooseAttachment(ProjectConversationAttachmentKind kind) {
    if (!canOpenConversation() || isTurnActive() || isAddingAttachment_ ||
        draftAttachments_.size() > 3) {
        return;
    }
    const auto chosen = fileChooser_ ? fileChooser_(kind) : std::nullopt;
    if (!chosen) {
        return;
    }
    if (attachmentStop_) {
        attachmentStop_->request_stop();
    }
    attachmentStop_ = std::make_shared<std::stop_source>();
    isAddingAttachment_ = true;
    attachmentRunning_ = true;
    failure_.reset();
    emitChanged();
    const auto stop = attachmentStop_;
    const auto useCases = useCases_;
    const std::string projectID = projectID_;
    const auto loader = previewLoader_;
    support::runInBackground(
        this,
        [useCases, projectID, kind, file = *chosen, stop, loader] {
            return registeredAttachment(useCases, projectID, kind, file, stop->get_token(), loader);
        },
        [this, stop](support::Outcome<RegisteredAttachment> outcome) {
            if (stop == attachmentStop_) {
                isAddingAttachment_ = false;
                attachmentRunning_ = false;
            }
            try {
                const RegisteredAttachment& registered = outcome.get();
                if (stop->stop_requested()) {
                    useCases_.attachmentReferences->releaseAttachment(projectID_,
                                                                      registered.reference.id);
                } else {
                    draftAttachments_.push_back({registered.reference, registered.preview});
                }
            } catch (...) {
                if (!stop->stop_requested()) {
                    present(std::current_exception());
                }
            }
            emitChanged();
        });
}

void WorkspaceConversationModel::removeDraftAttachment(const std::string& id) {
    if (isTurnActive()) {
        return;
    }
    const auto found = std::find_if(draftAttachments_.begin(), draftAttachments_.end(),
                                    [&](const auto& a) { return a.reference.id == id; });
    if (found == draftAttachments_.end()) {
        return;
    }
    const std::string released = found->reference.id;
    draftAttachments_.erase(found);
    const auto useCases = useCases_;
    const std::string projectID = projectID_;
    support::runInBackground(
        this,
        [useCases, projectID, released] {
            useCases.attachmentReferences->releaseAttachment(projectID, released);
        },
        [](support::Outcome<void>) {});
    emitChanged();
}

void WorkspaceConversationModel::releaseAttachmentReferences(
    const std::vector<ProjectConversationAttachmentReference>& references) {
    if (references.empty()) {
        return;
    }
    const auto useCases = useCases_;
    const std::string projectID = projectID_;
    support::runInBackground(
        this,
        [useCases, projectID, references] {
            for (const auto& reference : references) {
                useCases.attachmentReferences->releaseAttachment(projectID, reference.id);
            }
        },
        [](support::Outcome<void>) {});
}

void WorkspaceConversationModel::restoreSubmittedDraft(
    const QString& text, const std::vector<WorkspaceConversationDraftAttachment>& attachments) {
    if (draft_.isEmpty()) {
        draft_ = text;
    } else if (!text.isEmpty()) {
        draft_ = text + QStringLiteral("\n\n") + draft_;
    }
    std::vector<WorkspaceConversationDraftAttachment> restored;
    for (const auto& attachment : attachments) {
        if (std::none_of(draftAttachments_.begin(), draftAttachments_.end(), [&](const auto& a) {
                return a.reference.id == attachment.reference.id;
            })) {
            restored.push_back(attachment);
        }
    }
    draftAttachments_.insert(draftAttachments_.begin(), restored.begin(), restored.end());
}

// ---- commands ----

// Only formats this system decodes: HEIC has no reader here, so it is not offered.
QString WorkspaceConversationModel::attachmentNameFilter(ProjectConversationAttachmentKind kind) {
    return kind == ProjectConversationAttachmentKind::image
               ? QStringLiteral("Images (*.png *.jpg *.jpeg *.webp *.gif *.tif *.tiff *.bmp)")
               : QStringLiteral("Videos (*.mp4 *.mov *.m4v *.webm *.mkv *.avi)");
}

void WorkspaceConversationModel::submitDraft() {
    if (!canSendDraft()) {
        return;
    }
    if (isTurnActive()) {
        steerActiveTurn();
    } else {
        startNewTurn();
    }
}

void WorkspaceConversationModel::submitSuggestion(const QString& text) {
    draft_ = text;
    emitChanged();
    if (isTurnActive()) {
        steerActiveTurn();
    } else {
        startNewTurn();
    }
}

void WorkspaceConversationModel::finishAction(std::uint64_t generation) {
    if (actionTaskGeneration_ == generation) {
        actionRunning_ = false;
        if (cancellationIsPending_) {
            cancelActiveTurn();
        }
    }
    emitChanged();
}

// Whether the provider is not connected; its failure is shown then.
bool WorkspaceConversationModel::presentsProviderUnavailable() {
    const auto& result = providerModel_.result();
    if (result && result->state == ProviderState::connected) {
        return false;
    }
    failure_ = providerUnavailableFailure(result ? std::optional(static_cast<int>(result->state))
                                                 : std::nullopt);
    emitChanged();
    return true;
}

// Stops the action under way and starts the next; its generation tells its answer apart.
std::uint64_t WorkspaceConversationModel::beginAction() {
    if (actionStop_) {
        actionStop_->request_stop();
    }
    actionStop_ = std::make_shared<std::stop_source>();
    actionRunning_ = true;
    return ++actionTaskGeneration_;
}

bool WorkspaceConversationModel::recordsRequest(const std::string& requestID) const {
    return std::any_of(snapshot_.messages.begin(), snapshot_.messages.end(),
                       [&](const auto& m) { return m.requestID == requestID; });
}

// The turn the runtime is running: the one its events named, or the last open one's.
std::optional<std::string> WorkspaceConversationModel::liveRuntimeTurnID(
    const std::optional<ProjectConversationTurnRecord>& open) const {
    return activeRuntimeTurnID_ ? activeRuntimeTurnID_
                                : (open ? open->runtimeTurnID : std::nullopt);
}

ProjectConversationMessage WorkspaceConversationModel::pendingMessage(
    const std::string& requestID, const QString& text, std::optional<std::string> turnID) {
    ProjectConversationMessage pending;
    pending.id = "pending_" + requestID;
    pending.requestID = requestID;
    pending.turnID = std::move(turnID);
    pending.role = ProjectConversationMessageRole::user;
    pending.text = text.toStdString();
    pending.createdAt = std::chrono::system_clock::now();
    return pending;
}

// The selected model and, when that model supports it, the selected reasoning effort.
std::pair<std::optional<std::string>, std::optional<std::string>>
WorkspaceConversationModel::selectedModelAndEffort() const {
    const auto model = selectedModel();
    if (!model) {
        return {};
    }
    const bool supported = selectedReasoningEffort_ &&
                           std::any_of(model->supportedReasoningEfforts.begin(),
                                       model->supportedReasoningEfforts.end(), [&](const auto& e) {
                                           return e.id == *selectedReasoningEffort_;
                                       });
    return {model->id, supported ? selectedReasoningEffort_ : std::nullopt};
}

void WorkspaceConversationModel::startNewTurn() {
    const QString text = draft_.trimmed();
    std::vector<ProjectConversationAttachmentReference> references;
    for (const auto& attachment : draftAttachments_) {
        references.push_back(attachment.reference);
    }
    if ((text.isEmpty() && references.empty()) || isTurnActive() || isAddingAttachment_ ||
        providerModel_.isChecking() || presentsProviderUnavailable()) {
        return;
    }
    if (!isRuntimeConnected_) {
        // The agent's connection was lost: reconnect first, then send this message.
        sendsAfterConnecting_ = true;
        failure_.reset();
        connectIfNeeded();
        return;
    }
    const auto [modelID, effort] = selectedModelAndEffort();
    const std::string requestID = makeRequestID();
    const std::uint64_t generation = beginAction();
    const std::vector<WorkspaceConversationDraftAttachment> submitted = draftAttachments_;
    draft_.clear();
    draftAttachments_.clear();
    ProjectConversationMessage pending = pendingMessage(requestID, text, std::nullopt);
    for (const auto& reference : references) {
        pending.attachments.push_back({reference.id, reference.kind, reference.displayName});
    }
    pendingUserMessage_ = pending;
    isSubmitting_ = true;
    cancellationIsPending_ = false;
    failure_.reset();
    resetLiveAssistantPresentation();
    latestTool_.reset();
    immediateTerminalState_.reset();
    approvals_.clear();
    emitChanged();
    runTurnStart({projectID_, requestID, text.toStdString(), modelID, effort, references}, text,
                 submitted, generation);
}

// Starts the turn off the main thread; on a failure the draft comes back unless the message was
// recorded.
void WorkspaceConversationModel::runTurnStart(
    const StartProjectConversationTurnRequest& request, const QString& text,
    const std::vector<WorkspaceConversationDraftAttachment>& submitted, std::uint64_t generation) {
    const auto useCases = useCases_;
    const auto stop = actionStop_;
    const std::string requestID = request.requestID;
    const auto& references = request.attachments;
    // The submitted references belong to this start until the model takes them back (to release
    // them or to put the draft back); when the model is gone first, they are released here.
    struct StartReferences {
        ProjectConversationUseCases useCases;
        std::string projectID;
        std::vector<ProjectConversationAttachmentReference> references;
        bool claimed = false;
        ~StartReferences() {
            if (!claimed) {
                for (const auto& reference : references) {
                    useCases.attachmentReferences->releaseAttachment(projectID, reference.id);
                }
            }
        }
    };
    const auto owned =
        std::make_shared<StartReferences>(StartReferences{useCases, projectID_, references, false});
    support::runInBackground(
        this,
        [useCases, request, stop, owned] {
            return useCases.startTurn->startConversationTurn(request, stop->get_token());
        },
        [this, generation, requestID, text, submitted, references,
         owned](support::Outcome<StartProjectConversationTurnResult> outcome) {
            std::exception_ptr error;
            try {
                activeRuntimeTurnID_ = outcome.get().runtimeTurnID;
            } catch (...) {
                error = std::current_exception();
            }
            reloadSnapshot(
                [this, generation, requestID, text, submitted, references, error, owned] {
                    owned->claimed = true;
                    if (error) {
                        if (recordsRequest(requestID)) {
                            releaseAttachmentReferences(references);
                        } else {
                            restoreSubmittedDraft(text, submitted);
                        }
                        pendingUserMessage_.reset();
                        present(error);
                    } else {
                        releaseAttachmentReferences(references);
                    }
                    isSubmitting_ = false;
                    finishAction(generation);
                });
        });
}

void WorkspaceConversationModel::steerActiveTurn() {
    const QString text = draft_.trimmed();
    if (text.isEmpty() || !canSteerActiveTurn()) {
        return;
    }
    const auto open = lastOpenTurn();
    const std::optional<std::string> turn = liveRuntimeTurnID(open);
    if (!turn || presentsProviderUnavailable()) {
        return;
    }
    const std::string requestID = makeRequestID();
    const std::uint64_t generation = beginAction();
    draft_.clear();
    pendingUserMessage_ =
        pendingMessage(requestID, text, open ? std::optional(open->id) : std::nullopt);
    isSubmitting_ = true;
    failure_.reset();
    emitChanged();
    const SteerProjectConversationTurnRequest request{projectID_, requestID, *turn,
                                                      text.toStdString()};
    const auto useCases = useCases_;
    support::runInBackground(
        this, [useCases, request] { return useCases.steerTurn->steerConversationTurn(request); },
        [this, generation, requestID,
         text](support::Outcome<SteerProjectConversationTurnResult> outcome) {
            std::exception_ptr error = outcome.failure();
            reloadSnapshot([this, generation, requestID, text, error] {
                if (error) {
                    if (!recordsRequest(requestID)) {
                        restoreSubmittedDraft(text, {});
                    }
                    pendingUserMessage_.reset();
                    present(error);
                }
                isSubmitting_ = false;
                finishAction(generation);
            });
        });
}

void WorkspaceConversationModel::cancelActiveTurn() {
    if (isSubmitting_) {
        cancellationIsPending_ = true;
        emitChanged();
        return;
    }
    const std::optional<std::string> turn = liveRuntimeTurnID(lastOpenTurn());
    if (!turn) {
        cancellationIsPending_ = false;
        emitChanged();
        return;
    }
    cancellationIsPending_ = true;
    const std::uint64_t generation = beginAction();
    emitChanged();
    const CancelProjectConversationTurnRequest request{projectID_, makeRequestID(), *turn};
    const auto useCases = useCases_;
    support::runInBackground(
        this, [useCases, request] { return useCases.cancelTurn->cancelConversationTurn(request); },
        [this, generation](support::Outcome<CancelProjectConversationTurnResult> outcome) {
            try {
                if (!outcome.get().cancellationRequested) {
                    cancellationIsPending_ = false;
                }
            } catch (...) {
                cancellationIsPending_ = false;
                present(std::current_exception());
            }
            if (actionTaskGeneration_ == generation) {
                actionRunning_ = false;
            }
            emitChanged();
        });
}

void WorkspaceConversationModel::respondToApproval(const agent::RuntimeApprovalResponse& response) {
    if (approvals_.empty() || approvalResponseIsPending_ || actionRunning_) {
        return;
    }
    const agent::RuntimeApprovalPrompt prompt = approvals_.front();
    const std::uint64_t generation = ++actionTaskGeneration_;
    approvalResponseIsPending_ = true;
    actionRunning_ = true;
    emitChanged();
    const RespondToProjectConversationApprovalRequest request{projectID_, makeRequestID(),
                                                              prompt.id, response};
    const auto useCases = useCases_;
    support::runInBackground(
        this,
        [useCases, request] {
            return useCases.respondToApproval->respondToConversationApproval(request);
        },
        [this, generation,
         prompt](support::Outcome<RespondToProjectConversationApprovalResult> outcome) {
            if (outcome.succeeded()) {
                std::erase_if(approvals_, [&](const auto& a) { return a.id == prompt.id; });
                reloadSnapshot();
            } else {
                present(outcome.failure());
            }
            approvalResponseIsPending_ = false;
            if (actionTaskGeneration_ == generation) {
                actionRunning_ = false;
            }
            emitChanged();
        });
}

void WorkspaceConversationModel::setNavigationRequest(
    std::optional<WorkspaceConversationNavigationRequest> request) {
    if (navigationRequest_ == request) {
        return;
    }
    navigationRequest_ = std::move(request);
    emitChanged();
}

void WorkspaceConversationModel::consumeNavigationRequest(const std::string& id) {
    if (navigationRequest_ && navigationRequest_->id == id) {
        navigationRequest_.reset();
        emitChanged();
    }
}

// ---- model choice ----

std::vector<agent::AgentRuntimeModel> WorkspaceConversationModel::catalog() const {
    const auto& result = providerModel_.result();
    return result ? result->models : std::vector<agent::AgentRuntimeModel>{};
}

std::optional<agent::AgentRuntimeModel> WorkspaceConversationModel::selectedModel() const {
    if (!selectedModelID_) {
        return std::nullopt;
    }
    for (const auto& model : catalog()) {
        if (model.id == *selectedModelID_) {
            return model;
        }
    }
    return std::nullopt;
}

std::optional<agent::AgentRuntimeModel> WorkspaceConversationModel::defaultModel() const {
    const auto models = catalog();
    for (const auto& model : models) {
        if (model.isDefault) {
            return model;
        }
    }
    return models.empty() ? std::nullopt : std::optional(models.front());
}

namespace {
std::optional<std::string> effortFallback(const agent::AgentRuntimeModel& model) {
    if (model.defaultReasoningEffort) {
        return model.defaultReasoningEffort;
    }
    if (!model.supportedReasoningEfforts.empty()) {
        return model.supportedReasoningEfforts.front().id;
    }
    return std::nullopt;
}
bool supports(const agent::AgentRuntimeModel& model, const std::string& effort) {
    return std::any_of(model.supportedReasoningEfforts.begin(),
                       model.supportedReasoningEfforts.end(),
                       [&](const auto& e) { return e.id == effort; });
}
}  // namespace

void WorkspaceConversationModel::selectModel(const std::optional<std::string>& modelID) {
    const auto before = std::pair(selectedModelID_, selectedReasoningEffort_);
    selectedModelID_ = modelID;
    selectedReasoningEffort_.reset();
    if (modelID) {
        for (const auto& model : catalog()) {
            if (model.id == *modelID) {
                selectedReasoningEffort_ = effortFallback(model);
                break;
            }
        }
    }
    if (before != std::pair(selectedModelID_, selectedReasoningEffort_)) {
        emitChanged();
    }
}

void WorkspaceConversationModel::selectReasoningEffort(const std::optional<std::string>& effort) {
    std::optional<std::string> next;
    if (effort) {
        const auto model = selectedModel();
        if (model && supports(*model, *effort)) {
            next = effort;
        }
    }
    if (next != selectedReasoningEffort_) {
        selectedReasoningEffort_ = next;
        emitChanged();
    }
}

void WorkspaceConversationModel::synchronizeProviderCatalog() {
    const auto fallback = defaultModel();
    if (!fallback) {
        if (selectedModelID_) {
            selectModel(std::nullopt);
        }
        return;
    }
    const auto selected = selectedModel();
    if (!selected) {
        selectModel(fallback->id);
        return;
    }
    if (selectedReasoningEffort_ && supports(*selected, *selectedReasoningEffort_)) {
        return;
    }
    if (selectedReasoningEffort_ || !selected->supportedReasoningEfforts.empty()) {
        selectReasoningEffort(effortFallback(*selected));
    }
}

}  // namespace mirel::conversation
