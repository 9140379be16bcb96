/*
 * Keeps the state of one project's conversation on the window thread and derives from it what the
 * panel may show and do. start() connects to the runtime, loads the stored snapshot and follows
 * the event stream; batches cross from a worker thread, one at a time, to receive(). Stored turns,
 * the live runtime turn and an announced end are kept side by side, and the derived flags decide
 * which of them counts. Slow work runs in the background on copies of what it needs. Stop sources
 * and a generation number keep late results from changing a model that has moved on, and close()
 * ends it all.
 */
#include "Mirel/Conversation/Panel/WorkspaceConversationModel.h"

#include <QFileDialog>
#include <QImageReader>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <set>

#include "Mirel/Agent/Providers/AgentProviderModel.h"
#include "Mirel/Agent/Runtime/MirelRuntimeHostClient.h"
#include "Mirel/Conversation/Panel/ProjectConversationArtifactResolving.h"
#include "Mirel/Conversation/Panel/WorkspaceConversationModelParts.h"
#include "Mirel/Conversation/Panel/WorkspaceConversationToolPresentation.h"
#include "Mirel/Conversation/Service/FileProjectConversationAttachmentStore.h"
#include "Mirel/Support/FailurePresentation.h"
#include "Mirel/Support/MainThread.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Support/ThreadReaper.h"
#include "Mirel/Support/UUID.h"
#include "Mirel/Widgets/Localization.h"

namespace mirel::conversation {

using Code = ProjectConversationFailure::Code;
using State = ProjectConversationTurnState;
using ProviderState = agent::LocalCodexProviderState;

namespace conversation_model {

std::string makeRequestID() {
    return "conversation_request_" + support::makeLowercaseUUIDString();
}

}  // namespace conversation_model

using conversation_model::makeRequestID;

namespace {

// Every conversation model alive, for questions asked across windows (quitting).
std::set<const WorkspaceConversationModel*>& liveModels() {
    // No lock guards the set, so models must be created, destroyed and asked about on one thread.
    static std::set<const WorkspaceConversationModel*> models;
    return models;
}
constexpr int kRefreshMilliseconds = 20;

// What an ended turn shows: how long a completed one took, or how it ended.
std::optional<WorkspaceConversationActivity> terminalActivity(
    State state, const ProjectConversationTurnRecord* turn) {
    using Kind = WorkspaceConversationActivity::Kind;
    // States in which a turn has not ended give nothing, so the caller shows no closing line for
    // them.
    switch (state) {
        case State::completed: {
            double seconds = 0;
            if (turn != nullptr) {
                // A turn without a completion time is measured up to now. One that started at
                // 10:00:00 and completed at 10:00:42 gives 42 seconds.
                const auto end = turn->completedAt.value_or(std::chrono::system_clock::now());
                // These are wall-clock times, which can be set back while a turn runs; a negative
                // span counts as 0.
                seconds =
                    std::max(0.0, std::chrono::duration<double>(end - turn->startedAt).count());
            }
            return WorkspaceConversationActivity{Kind::completed, {}, seconds, {}, {}};
        }
        case State::failed:
            return WorkspaceConversationActivity{Kind::failed, {}, 0, {}, {}};
        case State::cancelled:
            return WorkspaceConversationActivity{Kind::cancelled, {}, 0, {}, {}};
        case State::disconnected:
            return WorkspaceConversationActivity{Kind::disconnected, {}, 0, {}, {}};
        default:
            return std::nullopt;
    }
}

}  // namespace

// Built from the kind, plus the tool's title or the duration where those tell two activities
// apart: 12.5 seconds gives "completed-12.500000". The reason for a failure and what a stop waits
// for are left out, so a change in those alone keeps the id.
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
        case Kind::stopNotYet:
            return "stop-not-yet";
        case Kind::retrying:
            return "retrying";
        case Kind::cancelled:
            return "cancelled";
        case Kind::failed:
            return "failed";
        case Kind::disconnected:
            return "disconnected";
    }
    // Reached only by a value outside the enumeration; the switch has no default, so a compiler
    // can warn when a new kind is not handled.
    return {};
}

// The snapshot starts empty and is built from the member projectID_, since the parameter has been
// moved from by then. The member must therefore stay declared before snapshot_.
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
    // Single-shot: starting it again while it waits restarts the wait, so several requests less
    // than 20 ms apart end in one reload.
    refreshTimer_ = new QTimer(this);
    refreshTimer_->setSingleShot(true);
    refreshTimer_->setInterval(kRefreshMilliseconds);
    connect(refreshTimer_, &QTimer::timeout, this, [this] { reloadSnapshot(); });
    // Connected straight to the signal, not to emitChanged(), so a provider change is passed on
    // even while a batch is being received.
    connect(&providerModel_, &agent::AgentProviderModel::changed, this,
            &WorkspaceConversationModel::changed);
    // Shown without a nested event loop: the workspace may close (and this model go) while the
    // dialog shows; the destructor then closes it, and its choice reaches nothing.
    fileChooser_ = [this](ProjectConversationAttachmentKind kind,
                          std::function<void(const std::filesystem::path&)> chosen) {
        auto* dialog = new QFileDialog(nullptr);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setFileMode(QFileDialog::ExistingFile);
        dialog->setNameFilter(attachmentNameFilter(kind));
        dialog->setLabelText(QFileDialog::Accept,
                             widgets::localized("workspace.conversation.attachment.choose"));
        attachmentDialog_ = dialog;
        // The model is the connection's context, so the handler goes when the model does. A
        // cancelled dialog calls nothing.
        connect(dialog, &QDialog::finished, this, [dialog, chosen = std::move(chosen)](int result) {
            if (result == QDialog::Accepted && !dialog->selectedFiles().isEmpty()) {
                chosen(dialog->selectedFiles().front().toStdString());
            }
        });
        dialog->open();
    };
    previewLoader_ = [](const std::filesystem::path& file,
                        ProjectConversationAttachmentKind kind) -> QImage {
        // A preview is optional: a file that cannot be read or decoded gives a null image and no
        // failure.
        try {
            if (kind == ProjectConversationAttachmentKind::image) {
                QImageReader reader(QString::fromStdString(file.string()));
                reader.setAutoTransform(true);
                const QSize size = reader.size();
                // The size is read before decoding, so a large picture is decoded straight to its
                // reduced size: 4000 by 3000 becomes 1024 by 768. Smaller pictures, and those
                // whose size cannot be told in advance, are read as they are. The limit is square,
                // so a rotation applied by the automatic transform still fits it.
                if (size.isValid() && std::max(size.width(), size.height()) > 1024) {
                    reader.setScaledSize(size.scaled(1024, 1024, Qt::KeepAspectRatio));
                }
                return reader.read();
            }
            // A video is represented by its first decoded frame.
            const auto frames = ProjectConversationAttachmentEncoder::decodeVideoFrames(file);
            return frames.empty() ? QImage() : frames.front();
        } catch (...) {
            return QImage();
        }
    };
    liveModels().insert(this);
}

WorkspaceConversationModel::~WorkspaceConversationModel() {
    if (attachmentDialog_) {
        // Qt would cut this connection only in the QObject destructor, after this class's members
        // are gone, so it is cut by hand before the dialog is deleted.
        QObject::disconnect(attachmentDialog_, nullptr, this, nullptr);
        delete attachmentDialog_.data();
    }
    liveModels().erase(this);
    stopEventTask();
    // Running work is only asked to stop; the destructor does not wait for it.
    for (const auto& stop : {connectionStop_, actionStop_, attachmentStop_}) {
        if (stop) {
            stop->request_stop();
        }
    }
}

// The one way this model tells of its own changes. Inside a batch it only notes that something
// changed, so many events cause one update.
void WorkspaceConversationModel::emitChanged() {
    if (receivingBatch_) {
        changedInBatch_ = true;  // told once, when the batch has been taken in
        return;
    }
    // Guidance refused because its turn had ended shows with that end, not beside the turn.
    if (heldEndFailure_ && !isTurnActive()) {
        // The exchange empties the hold, so the failure is put forward once and a user who
        // dismisses it does not see it return.
        failure_ = std::exchange(heldEndFailure_, std::nullopt);
    }
    Q_EMIT changed();
}

// ---- derived flags ----

bool WorkspaceConversationModel::canOpenConversation() const {
    // Without a provider result there is no conversation to open, whatever the connection says.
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

// Asks the models of all windows, so it needs no instance.
bool WorkspaceConversationModel::isAnyTurnActive() {
    return std::any_of(
        liveModels().begin(), liveModels().end(),
        [](const WorkspaceConversationModel* model) { return model->isTurnActive(); });
}

bool WorkspaceConversationModel::isTurnActive() const {
    // An announced end wins over the records below: the stored snapshot may still list the turn as
    // open until it is reloaded.
    if (immediateTerminalState_) {
        return false;
    }
    // A turn counts from the moment it is submitted, before the runtime has given it an id or the
    // store has a record of it.
    return isSubmitting_ || activeRuntimeTurnID_.has_value() || lastOpenTurn().has_value();
}

std::optional<RuntimeDate> WorkspaceConversationModel::providerCheckedAt() const {
    const auto& result = providerModel_.result();
    return result ? std::optional(result->checkedAt) : std::nullopt;
}

// Guidance can join a running turn only when the runtime knows that turn by id and nothing else is
// pending on it: no submission, stop or approval.
bool WorkspaceConversationModel::canSteerActiveTurn() const {
    if (!isTurnActive() || isSubmitting_ || cancellationIsPending_ || approvalResponseIsPending_ ||
        !approvals_.empty()) {
        return false;
    }
    if (activeRuntimeTurnID_) {
        return true;
    }
    // Without a live id, the stored open turn may still carry the one the runtime gave it.
    const auto open = lastOpenTurn();
    return open && open->runtimeTurnID.has_value();
}

bool WorkspaceConversationModel::canSendDraft() const {
    if (!canOpenConversation() || isAddingAttachment_ || providerModel_.isChecking()) {
        return false;
    }
    // A draft of spaces and line breaks alone counts as empty.
    const bool hasText = !draft_.trimmed().isEmpty();
    if (!isTurnActive()) {
        return hasText || !draftAttachments_.empty();
    }
    // During a turn the draft goes as guidance, which is text only: "use tabs" may be sent, but
    // the same text with an image may not. Between turns an attachment alone is enough.
    return canSteerActiveTurn() && hasText && draftAttachments_.empty();
}

ProjectConversationFailure WorkspaceConversationModel::internalFailure() {
    return {Code::internalError, "Mirel could not update this project conversation.", true, false,
            "Retry the conversation action."};
}

// An empty state equals neither of the two compared here, so an unknown provider gets the general
// failure at the end.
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
    const auto make = [](Kind kind) { return WorkspaceConversationActivity{kind, {}, 0, {}, {}}; };
    // The order of these checks is the priority: the first that holds is shown. With a tool
    // running while answer text is already there, the tool is named; with an approval open as
    // well, the approval wins.
    if (isLoading_) {
        return make(Kind::loadingHistory);
    }
    // The wait must belong to the turn being stopped. While no live id is known, any recorded wait
    // is taken to be for it.
    if (cancellationIsPending_ && turnEndWait_ && isTurnActive() &&
        (!activeRuntimeTurnID_ || *activeRuntimeTurnID_ == turnEndWait_->first)) {
        // The stopped turn has ended at the host, which waits for the project lock before saying
        // so: the stop says what it waits for.
        return WorkspaceConversationActivity{Kind::cancelling, {}, 0, {}, turnEndWait_->second};
    }
    if (cancellationIsPending_) {
        return make(Kind::cancelling);
    }
    if (stopDidNotTakeEffect_ && isTurnActive()) {
        return make(Kind::stopNotYet);
    }
    if (approvalResponseIsPending_) {
        return make(Kind::submittingApproval);
    }
    if (!approvals_.empty()) {
        return make(Kind::awaitingApproval);
    }
    if (isRetryingModelService_ && isTurnActive()) {
        return make(Kind::retrying);  // over the stale streamed text's "Writing…"
    }
    if (latestTool_ && latestTool_->state == agent::ProjectConversationToolState::running) {
        return WorkspaceConversationActivity{
            Kind::runningTool,
            WorkspaceConversationToolPresentation::title(*latestTool_),
            0,
            {},
            {}};
    }
    if (!liveAssistantText_.isEmpty()) {
        return make(Kind::streaming);
    }
    if (isSubmitting_) {
        return make(Kind::working);
    }
    // The end is announced before the snapshot need hold it, so the state comes from the
    // announcement and only the times come from the last stored turn.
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
    // Nothing is running, so the line tells how the last stored turn ended.
    auto outcome = terminalActivity(snapshot_.turns.back().state, &snapshot_.turns.back());
    // With no banner showing the failure (after a restart), the line says what stopped the turn.
    const auto& stored = snapshot_.turns.back().failure;
    // While a failure is already showing, the reason is left out so that it is not said twice.
    if (outcome && stored && !failure_ &&
        (outcome->kind == WorkspaceConversationActivity::Kind::failed ||
         outcome->kind == WorkspaceConversationActivity::Kind::disconnected)) {
        outcome->reason = widgets::localizedSentence(stored->message);
    }
    return outcome;
}

// ---- lifecycle ----

void WorkspaceConversationModel::start() {
    // Comes before the check below, so calling start() again can still make a missing connection
    // while the load and the event stream are not started twice.
    connectIfNeeded();
    if (loadRunning_ || eventTaskRunning_ || closed_) {
        return;
    }
    isLoading_ = true;
    loadRunning_ = true;
    emitChanged();
    // The callback runs after a failed load too, so the loading state does not outlast the
    // attempt.
    reloadSnapshot([this] {
        isLoading_ = false;
        loadRunning_ = false;
        emitChanged();
    });
    // Does not wait for the load. If a newer snapshot gets in first, installSnapshot() drops the
    // older one by its revision.
    startEventTask();
}

void WorkspaceConversationModel::startEventTask() {
    eventTaskRunning_ = true;
    // The number is captured by everything this thread posts. When stopEventTask() or a later
    // start raises it, posts still in the queue no longer match and are ignored.
    const std::uint64_t generation = ++eventGeneration_;
    std::shared_ptr<agent::ConversationEventStream> stream;
    try {
        stream = useCases_.observeEvents->observeConversationEvents({projectID_});
    } catch (...) {
        // A stream that cannot be opened is treated as one that has ended, after its failure has
        // been presented.
        present(std::current_exception());
        conversationEventStreamDidEnd();
        return;
    }
    eventStream_ = stream;
    QPointer<WorkspaceConversationModel> guard(this);
    // One batch is on its way to the window thread at a time: while that thread is busy the
    // events wait in the stream, where deltas coalesce and the buffer is bounded.
    struct Handoff {
        std::mutex mutex;
        // The "any" variant is needed because its wait also takes a stop token.
        std::condition_variable_any delivered;
        bool pending = false;
    };
    const auto handoff = std::make_shared<Handoff>();
    // The old thread must be handed over first: assigning to a std::thread that is still joinable
    // ends the program. The stop source is replaced only after that, since a stopped one cannot be
    // reused.
    retireEventThread();
    eventStop_ = std::stop_source();
    // The thread touches only what it shares (the stream, the hand-off): it may end after the
    // model is gone.
    eventThread_ = std::thread([guard, stream, generation, handoff, stop = eventStop_.get_token()] {
        while (auto batch = stream->nextBatch(stop)) {
            if (stop.stop_requested()) {
                return;
            }
            {
                // Set before posting. Set afterwards, it could overwrite the window thread's
                // reset, and the worker would wait for a delivery that had already happened.
                std::lock_guard lock(handoff->mutex);
                handoff->pending = true;
            }
            support::postToMainThread([guard, generation, handoff, batch = std::move(*batch)] {
                // Checked on the window thread, where the model lives, so it cannot go away
                // between the check and the call.
                if (guard && guard->eventGeneration_ == generation) {
                    guard->receive(batch);
                }
                {
                    // Cleared even when the batch was ignored; otherwise the worker would stay
                    // blocked until it was asked to stop.
                    std::lock_guard lock(handoff->mutex);
                    handoff->pending = false;
                }
                handoff->delivered.notify_all();
            });
            std::unique_lock lock(handoff->mutex);
            // False means a stop was requested while the batch was still undelivered.
            if (!handoff->delivered.wait(lock, stop, [&] { return !handoff->pending; })) {
                return;
            }
        }
        // A stream ended on purpose is not reported as having ended by itself.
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
    // Raised first, so batches already posted to this thread are dropped from here on.
    ++eventGeneration_;
    if (eventStream_) {
        // Cancels the stream besides the stop request made below, as the worker may be waiting
        // inside it for a batch.
        eventStream_->cancel();
    }
    eventStream_.reset();  // the thread may then hold it last and end it
    retireEventThread();
    eventTaskRunning_ = false;
}

void WorkspaceConversationModel::retireEventThread() {
    // Asked to stop, it is joined elsewhere: the window thread does not wait for it to wake.
    eventStop_.request_stop();
    support::ThreadReaper::adopt(std::move(eventThread_));
}

// Does nothing while an attempt runs, when already connected, during a turn or after close(), so
// callers may ask freely.
void WorkspaceConversationModel::connectIfNeeded() {
    if (connectionRunning_ || isRuntimeConnected_ || isTurnActive() || closed_) {
        return;
    }
    connectionRunning_ = true;
    isConnecting_ = true;
    connectionFailure_.reset();
    connectionStop_ = std::make_shared<std::stop_source>();
    emitChanged();
    // This attempt keeps its own stop source: a later attempt replaces the member, and a stop
    // meant for this one must still be seen here.
    const auto stop = connectionStop_;
    // The provider model is the application's and may answer after this window's model is gone.
    QPointer<WorkspaceConversationModel> guard(this);
    providerModel_.prepareForAutomaticConnection([guard, this, stop](bool ready) {
        if (!guard) {
            return;
        }
        // Ending here records no connection failure, and a message waiting for the connection is
        // no longer sent by itself.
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
                // A stopped or cancelled attempt leaves the connection state and the provider's
                // failure as they were.
                if (stop->stop_requested() ||
                    support::isCancellation<ProjectConversationFailure>(outcome.failure())) {
                    finishConnecting();
                    return;
                }
                if (!outcome.succeeded()) {
                    connectionDidEnd(
                        support::presentedFailure(outcome.failure(), internalFailure()));
                } else if (outcome.get().projectID != projectID_) {
                    // An answer for another project is a failure, not a connection.
                    connectionDidEnd(internalFailure());
                } else {
                    connectionDidEnd(std::nullopt);
                }
            });
    });
}

// Also drops the wish to send after connecting, so connectionDidEnd() must read that flag before
// calling this.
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
    // Passed on after success too, where the empty value clears an earlier failure.
    providerModel_.setProjectConnectionFailure(failure);
    const auto held = agent::MirelRuntimeHostClient::addressHeldFailure();
    // The failure is recognised by both code and message, as the code alone may stand for other
    // causes. Only this one is retried by a timer.
    if (failure && failure->code == held.code && failure->message == held.message) {
        retryWhileTheAddressIsHeld();
    } else {
        // Any other result starts the series over, so the next held address is retried after the
        // shortest delay again.
        addressRetries_ = 0;
    }
    // The message that asked for the connection goes now; after a failure it stays in the
    // composer.
    const bool send = sendsAfterConnecting_;
    finishConnecting();
    if (send && !failure) {
        // Runs after finishConnecting(), so the new turn starts with the connecting state already
        // cleared.
        startNewTurn();
    } else if (send) {
        // The user was waiting for a message to go, so the connection's failure is also shown as
        // the conversation's own.
        failure_ = connectionFailure_;
        emitChanged();
    }
}

void WorkspaceConversationModel::retryWhileTheAddressIsHeld() {
    if (closed_) {
        return;
    }
    // The delay doubles: with a first delay d the retries wait d, 2d, 4d, 8d and 16d, each cut to
    // the longest delay, and from the sixth on they wait the longest. The test for 5 also keeps
    // the shift small however long the series runs.
    const int delay = addressRetries_ >= 5
                          ? kLongestAddressRetryMilliseconds
                          : std::min(kFirstAddressRetryMilliseconds << addressRetries_,
                                     kLongestAddressRetryMilliseconds);
    ++addressRetries_;
    // Tied to this model: a closed window's timer never fires.
    QTimer::singleShot(delay, this, [this] {
        // Asked again when the timer fires, since the window may have closed or another attempt
        // succeeded in the meantime.
        if (!closed_ && !isRuntimeConnected_) {
            connectIfNeeded();
        }
    });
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
    // Loads may finish out of order. With revision 7 installed, 6 is dropped, and so is a snapshot
    // without a revision, which counts as 0; another 7 is installed again. Until a revision is
    // known, any snapshot is taken.
    if (snapshot_.storageRevision &&
        loaded.storageRevision.value_or(0) < *snapshot_.storageRevision) {
        return;
    }
    snapshot_ = loaded;
    // The message shown ahead of storage goes once the store holds one with the same request id;
    // keeping it would show the text twice.
    if (pendingUserMessage_ && pendingUserMessage_->requestID) {
        for (const auto& message : snapshot_.messages) {
            if (message.requestID == pendingUserMessage_->requestID) {
                pendingUserMessage_.reset();
                break;
            }
        }
    }
    // After an announced end the stored turn may still look open, and taking its id would bring
    // the ended turn back.
    if (!immediateTerminalState_) {
        const auto open = lastOpenTurn();
        activeRuntimeTurnID_ = open ? open->runtimeTurnID : std::nullopt;
    }
    // Sent at once even inside a batch, while the general change below may wait for the batch to
    // end.
    Q_EMIT snapshotChanged();
    emitChanged();
}

void WorkspaceConversationModel::reloadSnapshot(std::function<void()> done) {
    const auto useCases = useCases_;
    const std::string projectID = projectID_;
    // The background part uses copies only, so it does not touch the model from another thread.
    support::runInBackground(
        this, [useCases, projectID] { return useCases.load->load(projectID); },
        [this, done](support::Outcome<LoadProjectConversationResult> outcome) {
            try {
                installSnapshot(outcome.get().snapshot);
            } catch (...) {
                // A failed load is presented and the snapshot already installed stays.
                present(std::current_exception());
            }
            if (done) {
                done();
            }
        });
}

void WorkspaceConversationModel::close(std::function<void()> done) {
    // Set first: start(), connectIfNeeded() and the address retry all look at it, so nothing below
    // can lead to a new connection.
    closed_ = true;
    resetLiveAssistantPresentation();
    cancellationIsPending_ = false;
    stopDidNotTakeEffect_ = false;
    isRetryingModelService_ = false;
    for (const auto& stop : {connectionStop_, attachmentStop_, actionStop_}) {
        if (stop) {
            stop->request_stop();
        }
    }
    std::vector<ProjectConversationAttachmentReference> references;
    // The references are copied out before the draft is emptied, because the background work needs
    // them to release the stored attachments.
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
            // Released before the session is closed, so a failure to close does not leave the
            // draft's attachments held.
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
    // Shows the closed state at once; the callback above tells of it again when the background
    // work is done.
    emitChanged();
}

// ---- draft ----

void WorkspaceConversationModel::setDraft(const QString& draft) {
    // An unchanged draft says nothing, so an editor that writes its text back after each change
    // does not set off an endless round.
    if (draft_ == draft) {
        return;
    }
    draft_ = draft;
    emitChanged();
}

void WorkspaceConversationModel::setFailure(std::optional<ProjectConversationFailure> failure) {
    // Setting the same failure again, or clearing when there is none, causes no update.
    if (failure_ == failure) {
        return;
    }
    failure_ = std::move(failure);
    emitChanged();
}

}  // namespace mirel::conversation
