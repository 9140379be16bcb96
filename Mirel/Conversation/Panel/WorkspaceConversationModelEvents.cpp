#include "Mirel/Conversation/Panel/WorkspaceConversationModel.h"

#include <QTimer>
#include <algorithm>

#include "Mirel/Agent/Providers/AgentProviderModel.h"
#include "Mirel/Conversation/Panel/WorkspaceConversationToolPresentation.h"
#include "Mirel/Support/FailurePresentation.h"
#include "Mirel/Support/MainThread.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Widgets/Localization.h"

namespace mirel::conversation {

using agent::ProjectConversationEvent;
using agent::ProjectConversationEventKind;
using EventKind = ProjectConversationEventKind;
using Code = ProjectConversationFailure::Code;
using State = ProjectConversationTurnState;

namespace {

constexpr int kMaximumBufferedCharacters = 32768;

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

}  // namespace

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
    turnEndWait_.reset();  // the ended turn's wait, which no later turn waits for
    cancellationIsPending_ = false;
    stopDidNotTakeEffect_ = false;
    isRetryingModelService_ = false;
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
        event.failure ? widgets::localizedSentence(event.failure->message)
                      : widgets::localized("workspace.conversation.notification.stopped.body",
                                           {{"project", project}});
    notify("agent-failed-", event.id, "agent_failed",
           widgets::localized("workspace.conversation.notification.stopped.title"), body, key);
}

void WorkspaceConversationModel::receiveDisconnection(const ProjectConversationEvent& event,
                                                      bool wasActive,
                                                      const std::optional<std::string>& key) {
    if (!wasActive) {
        // A connection lost while nothing ran failed nothing: no failure is shown, and the next
        // message reconnects first.
        reconnectsOnSend_ = reconnectsOnSend_ || isRuntimeConnected_;
        isRuntimeConnected_ = false;
        return;
    }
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
    // A turn that completed or stopped may carry a note (a message too large to read whole),
    // stored under its answer: it is no failure to show.
    const bool failed = state != State::completed && state != State::cancelled;
    terminalSteps(state, failed ? event.failure : std::nullopt);
    if (state != State::completed) {
        return;
    }
    notify("agent-completed-", event.id, "agent_completed",
           widgets::localized("workspace.conversation.notification.completed.title"),
           widgets::localized("workspace.conversation.notification.completed.body",
                              {{"project", QString::fromStdString(projectName_)}}),
           key);
}

// Whether a warning says Codex is retrying the model service for the live turn.
bool WorkspaceConversationModel::announcesRetry(const ProjectConversationEvent& event) const {
    if (!event.failure || !event.failure->retryable || !isTurnActive() ||
        event.turnState.value_or(State::running) != State::running) {
        return false;
    }
    return !event.runtimeTurnID || !activeRuntimeTurnID_ ||
           *event.runtimeTurnID == *activeRuntimeTurnID_;
}

void WorkspaceConversationModel::receive(const ProjectConversationEvent& event) {
    if (closed_) {
        return;
    }
    const bool wasActive = isTurnActive();
    const auto key = turnKey(event);
    if (event.kind == EventKind::warning) {
        // Codex's confirmation of a stop changes nothing shown: the turn is still stopping.
        if (event.turnEndWait == agent::RuntimeTurnEndWait::hostReport) {
            return;
        }
        if (event.turnEndWait && event.runtimeTurnID && isTurnActive()) {
            turnEndWait_ = std::make_pair(*event.runtimeTurnID, *event.turnEndWait);
            emitChanged();
            return;
        }
        if (announcesRetry(event) && !isRetryingModelService_) {
            isRetryingModelService_ = true;
            emitChanged();
        }
        return;
    }
    // Anything else Codex reports for the turn means the retry is over.
    const bool wasRetrying = isRetryingModelService_ && event.kind != EventKind::runtimeConnected &&
                             event.kind != EventKind::approvalResolved;
    if (wasRetrying) {
        isRetryingModelService_ = false;
    }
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
            stopDidNotTakeEffect_ = false;
            if (event.runtimeTurnID) {
                activeRuntimeTurnID_ = event.runtimeTurnID;
            }
            break;
        case EventKind::assistantTextDelta:
            if (event.text) {
                enqueueLiveAssistantText(*event.text);
            }
            if (wasRetrying) {
                emitChanged();  // the status line leaves "retrying"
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
            return;  // handled above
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

void WorkspaceConversationModel::receive(const agent::ConversationEventStream::Batch& batch) {
    if (closed_) {
        return;
    }
    if (batch.overran) {
        // The window thread fell a whole buffer behind and events were discarded: the stored
        // conversation says what they did, and the live text starts again from what follows.
        resetLiveAssistantPresentation();
        latestTool_.reset();
        immediateTerminalState_.reset();
        reloadSnapshot();
    }
    if (!batch.events.empty()) {
        streamResubscriptions_ = 0;
    }
    // The views hear of the batch once: their cost does not grow with the rate of events.
    receivingBatch_ = true;
    changedInBatch_ = false;
    for (const auto& event : batch.events) {
        receive(event);
        if (closed_) {
            break;
        }
    }
    receivingBatch_ = false;
    if (std::exchange(changedInBatch_, false)) {
        emitChanged();
    }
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
    turnEndWait_.reset();
    stopDidNotTakeEffect_ = false;
    isRetryingModelService_ = false;
    resetLiveAssistantPresentation();
    latestTool_.reset();
    approvals_.clear();
}

void WorkspaceConversationModel::conversationEventStreamDidEnd() {
    // The ended stream's own notice of its end, posted meanwhile, is not heard again.
    ++eventGeneration_;
    if (eventStream_) {
        eventStream_->cancel();  // ended already, or abandoned here: either way not read again
    }
    eventStream_.reset();
    retireEventThread();
    eventTaskRunning_ = false;
    // The reload asks the service for the turn's state: a turn it still holds stays live and is
    // followed on a new subscription; one it no longer holds is stored as ended.
    reloadSnapshot([this] {
        if (closed_) {
            return;
        }
        if (lastOpenTurn() && !immediateTerminalState_ &&
            streamResubscriptions_ < kMaximumStreamResubscriptions) {
            // Followed again after a delay that doubles each time a new subscription ends with
            // no event, so a stream that keeps ending costs a few attempts, not a busy loop.
            const int delay = kFirstResubscriptionDelayMilliseconds << streamResubscriptions_;
            ++streamResubscriptions_;
            QTimer::singleShot(delay, this, [this] {
                if (!closed_ && !eventTaskRunning_ && lastOpenTurn() && !immediateTerminalState_) {
                    startEventTask();
                }
            });
            return;
        }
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

}  // namespace mirel::conversation
