/*
 * Carries out the panel's commands: sending a draft, guiding or stopping a running turn, answering
 * an approval and handling navigation requests. A command that needs a use case first updates the
 * model's state and announces it, runs the use case in the background, then settles the state when
 * the answer arrives. Starting and steering both turn the draft into a pending message under a
 * fresh request id, and reload the snapshot afterwards to see whether that id was recorded. A
 * generation counter ties an answer to its action, so a late one cannot end a newer action. A stop
 * requested during a submission waits in a flag until the submission finishes.
 */
#include "Mirel/Conversation/Panel/WorkspaceConversationModel.h"

#include <algorithm>

#include "Mirel/Agent/Providers/AgentProviderModel.h"
#include "Mirel/Conversation/Panel/WorkspaceConversationModelParts.h"
#include "Mirel/Conversation/Service/FileProjectConversationAttachmentStore.h"
#include "Mirel/Support/FailurePresentation.h"
#include "Mirel/Support/MainThread.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Widgets/Localization.h"

namespace mirel::conversation {

using ProviderState = agent::LocalCodexProviderState;

using conversation_model::makeRequestID;

// ---- commands ----

void WorkspaceConversationModel::releaseAttachmentReferences(
    const std::vector<ProjectConversationAttachmentReference>& references) {
    if (references.empty()) {
        return;
    }
    // The background work gets copies of the use cases and the project id, so it does not read the
    // model from another thread. The outcome is dropped: a failed release is not shown to the
    // user.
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

// Puts a message that was not recorded back in front of whatever was entered since. It does not
// emit; both callers go on to finishAction, which does.
void WorkspaceConversationModel::restoreSubmittedDraft(
    const QString& text, const std::vector<WorkspaceConversationDraftAttachment>& attachments) {
    // With "a" submitted and "b" typed since, the draft becomes "a", a blank line, then "b". An
    // empty submitted text, as with a message of attachments alone, leaves the typed draft as it
    // is.
    if (draft_.isEmpty()) {
        draft_ = text;
    } else if (!text.isEmpty()) {
        draft_ = text + QStringLiteral("\n\n") + draft_;
    }
    std::vector<WorkspaceConversationDraftAttachment> restored;
    for (const auto& attachment : attachments) {
        // Attachments are matched by reference id so that none appears twice: submitted 1 and 2
        // with 2 and 3 in the draft restores only 1, giving 1, 2, 3.
        if (std::none_of(draftAttachments_.begin(), draftAttachments_.end(), [&](const auto& a) {
                return a.reference.id == attachment.reference.id;
            })) {
            restored.push_back(attachment);
        }
    }
    draftAttachments_.insert(draftAttachments_.begin(), restored.begin(), restored.end());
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

// The suggestion takes the draft's place and then goes the way of typed text, so the checks in
// startNewTurn and steerActiveTurn decide whether it is sent. If they refuse, it stays in the
// draft. Draft attachments go along with a new turn but not with steering.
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
    // An answer from an overtaken action must leave actionRunning_ alone, because the flag now
    // belongs to the newer action. If an approval is generation 7 and a stop begins as 8, the end
    // of 7 does not mark 8 as finished.
    if (actionTaskGeneration_ == generation) {
        actionRunning_ = false;
        // Delivers a stop that was requested while the message was still being submitted. The
        // callers clear isSubmitting_ first; otherwise cancelActiveTurn would only set the flag
        // again and send nothing.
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
    // Without a result there is no state to pass on, hence the nullopt. Since this replaces the
    // shown failure and emits, callers ask it last, after the checks that refuse silently.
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
    // A stop source cannot be reset once it has been asked to stop, so a new action needs a new
    // one. A start keeps its own pointer to the source it began with, which this replacement does
    // not affect.
    actionStop_ = std::make_shared<std::stop_source>();
    actionRunning_ = true;
    return ++actionTaskGeneration_;
}

// Answers from snapshot_, so after a request it is only meaningful once the snapshot has been
// reloaded.
bool WorkspaceConversationModel::recordsRequest(const std::string& requestID) const {
    return std::any_of(snapshot_.messages.begin(), snapshot_.messages.end(),
                       [&](const auto& m) { return m.requestID == requestID; });
}

// The turn the runtime is running: the one its events named, or the last open one's.
std::optional<std::string> WorkspaceConversationModel::liveRuntimeTurnID(
    const std::optional<ProjectConversationTurnRecord>& open) const {
    // The id named by events wins over the stored record. The result is empty when neither has
    // one, and then there is nothing to steer or cancel.
    return activeRuntimeTurnID_ ? activeRuntimeTurnID_
                                : (open ? open->runtimeTurnID : std::nullopt);
}

ProjectConversationMessage WorkspaceConversationModel::pendingMessage(
    const std::string& requestID, const QString& text, std::optional<std::string> turnID) {
    ProjectConversationMessage pending;
    // The local id is derived from the request id, so request "r1" gives "pending_r1". The request
    // id itself is what links this message to its recorded counterpart.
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
    // The selected effort may come from another model. With "high" selected and a model that
    // offers only "low" and "medium", the request carries the model id and no effort, while the
    // selection itself stays unchanged.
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
    // A message needs text or at least one attachment. The provider check stands last because it
    // shows a failure, which must not happen when an earlier condition already refuses.
    if ((text.isEmpty() && references.empty()) || isTurnActive() || isAddingAttachment_ ||
        providerModel_.isChecking() || presentsProviderUnavailable()) {
        return;
    }
    if (!isRuntimeConnected_) {
        // The agent's connection was lost: reconnect first, then send this message.
        sendsAfterConnecting_ = true;
        // The draft and its attachments have not been cleared at this point, so they are still
        // there to be sent after connecting.
        failure_.reset();
        connectIfNeeded();
        return;
    }
    const auto [modelID, effort] = selectedModelAndEffort();
    const std::string requestID = makeRequestID();
    const std::uint64_t generation = beginAction();
    // Copied before the draft is cleared, so that a failed start can put the attachments back.
    const std::vector<WorkspaceConversationDraftAttachment> submitted = draftAttachments_;
    draft_.clear();
    draftAttachments_.clear();
    ProjectConversationMessage pending = pendingMessage(requestID, text, std::nullopt);
    for (const auto& reference : references) {
        pending.attachments.push_back({reference.id, reference.kind, reference.displayName});
    }
    pendingUserMessage_ = pending;
    isSubmitting_ = true;
    // A stop left over from an earlier turn must not survive here, or finishAction would deliver
    // it to the turn being started.
    cancellationIsPending_ = false;
    stopDidNotTakeEffect_ = false;
    isRetryingModelService_ = false;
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
    // Taken on the main thread, after startNewTurn has called beginAction. The background work
    // must not read actionStop_ itself, since a later action replaces it.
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
                // Only a successful start sets the runtime turn id; get() throws on failure and
                // leaves the former value.
                activeRuntimeTurnID_ = outcome.get().runtimeTurnID;
            } catch (...) {
                error = std::current_exception();
            }
            // The reload comes before the decision because a start can fail after its message was
            // recorded. Restoring the draft then would invite the user to send the same message
            // twice.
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

// Sends the text alone: draft attachments are neither sent nor cleared and stay in the composer.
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
    // Two different ids are in use: the pending message carries the conversation's own turn id,
    // while the request below names the runtime's.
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
                    // As with a start, the reloaded snapshot decides whether the text comes back.
                    // The attachment list is empty because steering took none from the draft.
                    if (!recordsRequest(requestID)) {
                        restoreSubmittedDraft(text, {});
                    }
                    pendingUserMessage_.reset();
                    // Guidance that reached the turn too late says so once the panel shows that
                    // the turn ended; until then Stop and the running turn stay as they are.
                    isSubmitting_ = false;
                    const auto refused = support::presentedFailure(error, internalFailure());
                    if (refused &&
                        refused->code == ProjectConversationFailure::Code::turnNotActive &&
                        isTurnActive()) {
                        heldEndFailure_ = refused;
                    } else {
                        present(error);
                    }
                }
                isSubmitting_ = false;
                finishAction(generation);
            });
        });
}

void WorkspaceConversationModel::cancelActiveTurn() {
    stopDidNotTakeEffect_ = false;
    // While a message is being submitted, its turn may have no runtime id yet. The wish is only
    // noted here, and finishAction calls this method again afterwards.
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
                    // Codex was too busy to take the interrupt: Stop stays, and the status
                    // line says it did not take effect while the turn goes on.
                    cancellationIsPending_ = false;
                    // The turn may have ended while the request was under way; then there is
                    // nothing left to report as still running.
                    stopDidNotTakeEffect_ = isTurnActive();
                }
            } catch (...) {
                cancellationIsPending_ = false;
                present(std::current_exception());
            }
            // finishAction is not used here: an accepted stop leaves cancellationIsPending_ set,
            // and finishAction would answer that by sending another cancellation.
            if (actionTaskGeneration_ == generation) {
                actionRunning_ = false;
            }
            emitChanged();
        });
}

void WorkspaceConversationModel::respondToApproval(const agent::RuntimeApprovalResponse& response) {
    // One answer at a time, and none while another action runs. The checks also keep front() from
    // being called on an empty queue.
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
                // Removed by id rather than from the front, because the queue may have changed
                // while the answer was under way. On failure the approval stays queued and can be
                // answered again.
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
    // Setting an equal request again does not emit, so listeners are not told about a change that
    // did not happen.
    if (navigationRequest_ == request) {
        return;
    }
    navigationRequest_ = std::move(request);
    emitChanged();
}

void WorkspaceConversationModel::consumeNavigationRequest(const std::string& id) {
    // The id must match, so a consumer finishing late with an old request does not remove a newer
    // one.
    if (navigationRequest_ && navigationRequest_->id == id) {
        navigationRequest_.reset();
        emitChanged();
    }
}

}  // namespace mirel::conversation
