#include "Mirel/Workspace/History/WorkspaceHistoryModel.h"

#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

#include "Mirel/Repository/Coordinator/WorkspaceHistoryAssetRetentionControlling.h"
#include "Mirel/Repository/Coordinator/WorkspaceMutationCoordinator.h"
#include "Mirel/Scene/Project/ProjectRequestValidator.h"
#include "Mirel/Support/FailurePresentation.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Support/UUID.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Workspace/History/NavigateSceneHistoryUseCase.h"
#include "Mirel/Workspace/History/NavigateWorkspaceHistoryStepUseCase.h"
#include "Mirel/Workspace/History/SceneHistoryActionKind.h"
#include "Mirel/Workspace/History/SceneHistoryJournal.h"
#include "Mirel/Workspace/Session/WorkspaceFailurePresentation.h"
#include "Mirel/Workspace/Session/WorkspaceMutationIntentQueue.h"
#include "Mirel/Workspace/Session/WorkspacePrepareInTurn.h"

namespace mirel::workspace {

namespace {

using repository::SceneHistoryState;
using scene::ProjectOperationFailure;
using Code = ProjectOperationFailure::Code;

constexpr const char* kRequestIDPrefix = "history_";

// An entry identifier that names the agent's write.
const std::string kAgentEntryProbe =
    repository::WorkspaceMutationCoordinator::kAgentWriteRequestSuffix;

// What a step runs off the main thread.
using Job = std::function<std::optional<NavigateSceneHistoryResult>()>;

// The revisions that writes adopted from outside brought after the entry `stepEntryID`, each as
// the range (previous entry's revision, its revision]; a rewrite without a new revision is an
// empty range. The person's own saves and steps in between are left out: they are this window's.
std::vector<std::pair<std::int64_t, std::int64_t>> outsideRevisionsSince(
    const repository::SceneHistoryState& state, const std::string& stepEntryID) {
    std::vector<std::pair<std::int64_t, std::int64_t>> ranges;
    const auto& entries = state.entries;
    auto entry = std::find_if(entries.begin(), entries.end(),
                              [&](const auto& candidate) { return candidate.id == stepEntryID; });
    if (entry == entries.end())
        return ranges;
    for (++entry; entry != entries.end(); ++entry) {
        if (SceneHistoryJournal::isOutsideEntryID(entry->id))
            ranges.emplace_back(std::prev(entry)->revision, entry->revision);
    }
    return ranges;
}

// The newest entry of a change made in this window (its own saves and steps).
std::string personsNewestEntryID(const repository::SceneHistoryState& state) {
    const auto entry = std::find_if(
        state.entries.rbegin(), state.entries.rend(),
        [](const auto& candidate) { return !SceneHistoryJournal::isOutsideEntryID(candidate.id); });
    return entry == state.entries.rend() ? std::string() : entry->id;
}

// Who wrote all of `ranges`: one writer, or undetermined when they differ or none is known.
WorkspaceOutsideWriter writerOfRanges(
    const WorkspaceMutationIntentQueue::WriterOfRevision& writerOf,
    const std::vector<std::pair<std::int64_t, std::int64_t>>& ranges) {
    if (!writerOf || ranges.empty())
        return WorkspaceOutsideWriter::undetermined;
    std::optional<WorkspaceOutsideWriter> writer;
    for (const auto& [after, upTo] : ranges) {
        const WorkspaceOutsideWriter of = writerOf(after, upTo);
        if (writer && *writer != of)
            return WorkspaceOutsideWriter::undetermined;
        writer = of;
    }
    return *writer;
}

}  // namespace

const ProjectOperationFailure& WorkspaceHistoryModel::internalFailure() {
    static const ProjectOperationFailure failure(
        Code::internalError, "Mirel could not navigate project history.", true, true, std::nullopt,
        "Try the history action again.");
    return failure;
}

const ProjectOperationFailure& WorkspaceHistoryModel::busyFailure() {
    static const ProjectOperationFailure failure(
        Code::invalidOperation, "Workspace History is already navigating.", true, true,
        std::nullopt, "Wait for the current History action and retry.");
    return failure;
}

const ProjectOperationFailure& WorkspaceHistoryModel::liveInteractionFailure() {
    static const ProjectOperationFailure failure(
        Code::invalidOperation, "Workspace History cannot navigate while a change is being made.",
        true, true, std::nullopt, "Retry the History action once the change is finished.");
    return failure;
}

const ProjectOperationFailure& WorkspaceHistoryModel::redoSupersededFailure() {
    static const ProjectOperationFailure failure(
        Code::invalidOperation,
        "Workspace History did not redo: the change made in the workspace was saved and replaces "
        "the steps that could be redone.",
        false, false, std::nullopt, "Use Undo to take the saved change back.");
    return failure;
}

const ProjectOperationFailure& WorkspaceHistoryModel::keptChangeFailure() {
    static const ProjectOperationFailure failure(
        Code::persistenceFailed,
        "Workspace History did not navigate: a change made in the workspace could not be saved.",
        true, true, std::nullopt, "Free disk space, then retry the History action.");
    return failure;
}

ProjectOperationFailure WorkspaceHistoryModel::changedSinceStepFailure(
    WorkspaceOutsideWriter writer) {
    const char* key = "workspace.history.changedSinceByOther";
    if (writer == WorkspaceOutsideWriter::agent)
        key = "workspace.history.changedSinceByAgent";
    else if (writer == WorkspaceOutsideWriter::otherWindow)
        key = "workspace.history.changedSinceInOtherWindow";
    else if (writer == WorkspaceOutsideWriter::undetermined)
        key = "workspace.history.changedSinceOutside";
    // Nothing was written: the project keeps the other writer's value.
    return ProjectOperationFailure(ProjectOperationFailure::Code::revisionConflict,
                                   widgets::localized(key).toStdString(), /*retryable=*/false,
                                   /*projectUnchanged=*/true, std::nullopt, std::nullopt);
}

ProjectOperationFailure WorkspaceHistoryModel::undidOutsideWriteNotice(const std::string& entryID) {
    const bool agents =
        entryID.ends_with(repository::WorkspaceMutationCoordinator::kAgentWriteRequestSuffix);
    return ProjectOperationFailure(
        ProjectOperationFailure::Code::revisionConflict,
        widgets::localized(agents ? "workspace.history.undidAgentsChange"
                                  : "workspace.history.undidOutsideChange")
            .toStdString(),
        /*retryable=*/false, /*projectUnchanged=*/false, std::nullopt, std::nullopt);
}

bool WorkspaceHistoryModel::isUndidOutsideWriteNotice(const ProjectOperationFailure& failure) {
    return failure == undidOutsideWriteNotice(kAgentEntryProbe) ||
           failure == undidOutsideWriteNotice(std::string());
}

QString WorkspaceHistoryModel::title(const repository::SceneHistoryAction& action) {
    return widgets::localized(sceneHistoryActionTitleKey(action));
}

QString WorkspaceHistoryModel::entryTitle(const repository::SceneHistoryEntry& entry) {
    if (entry.isBaseline || !SceneHistoryJournal::isOutsideEntryID(entry.id))
        return title(entry.action);
    // A write adopted from outside says whose it was.
    const bool agents =
        entry.id.ends_with(repository::WorkspaceMutationCoordinator::kAgentWriteRequestSuffix);
    return widgets::localized(
        agents ? "workspace.history.entry.byAgent" : "workspace.history.entry.outside",
        {{"action", title(entry.action)}});
}

WorkspaceHistoryModel::WorkspaceHistoryModel(
    std::string projectID, SceneHistoryJournal& journal,
    std::shared_ptr<const NavigateSceneHistoryUseCase> navigateHistory,
    std::shared_ptr<NavigateWorkspaceHistoryStepUseCase> navigateStep,
    WorkspaceMutationIntentQueue& mutationQueue, std::function<std::int64_t()> currentRevision,
    ReloadCanonical reloadCanonical,
    repository::WorkspaceHistoryAssetRetentionControlling* historyAssetRetention, QObject* parent)
    : QObject(parent),
      projectID_(std::move(projectID)),
      journal_(journal),
      navigateHistory_(std::move(navigateHistory)),
      navigateStep_(std::move(navigateStep)),
      mutationQueue_(mutationQueue),
      currentRevision_(std::move(currentRevision)),
      reloadCanonical_(std::move(reloadCanonical)),
      keptChangeRetry_(new QTimer(this)),
      historyAssetRetention_(historyAssetRetention) {
    keptChangeRetry_->setInterval(kKeptChangeRetryInterval);
    connect(keptChangeRetry_, &QTimer::timeout, this, &WorkspaceHistoryModel::retryKeptChanges);
}

void WorkspaceHistoryModel::setKeptChangeRetryInterval(std::chrono::milliseconds interval) {
    keptChangeRetry_->setInterval(interval);
}

void WorkspaceHistoryModel::retryKeptChanges() {
    if (!showsKeptChange()) {
        keptChangeRetry_->stop();
        return;
    }
    // A flush would end an edit the person has open: the retry waits for its end.
    if (retryingKeptChanges_ || isProcessing_ || hasLiveInteraction() || !saveKeptChanges_)
        return;
    retryingKeptChanges_ = true;
    QPointer<WorkspaceHistoryModel> guard(this);
    saveKeptChanges_([guard] {
        if (!guard)
            return;
        guard->retryingKeptChanges_ = false;
        guard->refreshOffer();
    });
}

WorkspaceHistoryModel::~WorkspaceHistoryModel() {
    // A running navigation stops at its next check; the work group then waits for it.
    if (navigationTask_) {
        navigationTask_->request_stop();
    }
}

void WorkspaceHistoryModel::start(repository::WorkspaceMutationCoordinator& coordinator) {
    QPointer<WorkspaceHistoryModel> guard(this);
    coordinator.setHistoryObservers(
        [guard](const SceneHistoryState& state) {
            if (guard) {
                guard->setState(state);
            }
        },
        [guard](const ProjectOperationFailure& failure) {
            if (guard) {
                guard->present(std::make_exception_ptr(failure));
            }
        });

    if (historyAssetRetention_ == nullptr) {
        reloadJournalState();
        return;
    }
    // The lease is ensured inside the commit turn, so a workspace that closes meanwhile drains
    // this before it closes the retention.
    repository::WorkspaceHistoryAssetRetentionControlling* retention = historyAssetRetention_;
    prepareInTurn(
        mutationQueue_, this, {},
        [this, retention](std::stop_token) {
            return work_.wrap([retention] { retention->ensure(); });
        },
        [this] { reloadJournalState(); }, [this](std::exception_ptr failure) { present(failure); });
}

WorkspaceHistoryPanelConfiguration WorkspaceHistoryModel::panelConfiguration() {
    WorkspaceHistoryPanelConfiguration configuration;
    if (state_) {
        for (const repository::SceneHistoryEntry& entry : state_->entries) {
            configuration.entries.push_back(WorkspaceHistoryPanelEntry{
                entry.id,
                entry.isBaseline ? WorkspaceHistoryPanelEntry::Kind::baseline
                                 : WorkspaceHistoryPanelEntry::Kind::operation,
                entryTitle(entry), std::nullopt, entry.timestamp});
        }
        configuration.currentEntryID = state_->currentEntryID;
    }
    configuration.canUndo = canUndo();
    configuration.canRedo = canRedo();
    configuration.isProcessing = isProcessing_;
    QPointer<WorkspaceHistoryModel> guard(this);
    configuration.onSelectEntry = [guard](const std::string& entryID) {
        if (guard) {
            guard->select(entryID);
        }
    };
    configuration.onUndo = [guard] {
        if (guard) {
            guard->undo();
        }
    };
    configuration.onRedo = [guard] {
        if (guard) {
            guard->redo();
        }
    };
    return configuration;
}

void WorkspaceHistoryModel::select(const std::string& entryID) {
    if (!state_ || entryID == state_->currentEntryID) {
        return;
    }
    const bool known = std::any_of(
        state_->entries.begin(), state_->entries.end(),
        [&](const repository::SceneHistoryEntry& entry) { return entry.id == entryID; });
    if (known) {
        navigate(entryID);
    }
}

void WorkspaceHistoryModel::undo() {
    // A drag or a typing burst still open is the person's latest change: undo waits for its end
    // (and is not offered meanwhile; an editor that did not say it opened one is read again).
    if (isProcessing_ || hasLiveInteraction()) {
        refreshOffer();
        return;
    }
    // The person's latest change is one the disk refused and an editor kept: it alone is taken
    // back; the saved change before it stays for the next undo.
    if (takeBackKeptChange_ && takeBackKeptChange_()) {
        setFailure(std::nullopt);
        refreshOffer();
        return;
    }
    navigate(Undo{});
}

void WorkspaceHistoryModel::redo() {
    navigate(Redo{});
}

void WorkspaceHistoryModel::refreshOffer() {
    const bool shows = showsKeptChange();
    const bool live = hasLiveInteraction();
    const bool keptChanged = shows != showedKeptChange_;
    const bool liveChanged = live != hadLiveInteraction_;
    showedKeptChange_ = shows;
    hadLiveInteraction_ = live;
    if (shows && !keptChangeRetry_->isActive())
        keptChangeRetry_->start();
    else if (!shows)
        keptChangeRetry_->stop();
    if (keptChanged)
        Q_EMIT keptChangeChanged();
    if (liveChanged)
        Q_EMIT liveInteractionChanged();
}

bool WorkspaceHistoryModel::canUndo() const {
    return !isProcessing_ && !hasLiveInteraction() &&
           ((state_ && state_->canUndo) || showsKeptChange());
}

bool WorkspaceHistoryModel::canRedo() const {
    return !isProcessing_ && !hasLiveInteraction() && state_ && state_->canRedo;
}

void WorkspaceHistoryModel::setFailure(std::optional<ProjectOperationFailure> failure) {
    if (failure_ == failure) {
        return;
    }
    failure_ = std::move(failure);
    Q_EMIT failureChanged();
}

std::optional<std::string> WorkspaceHistoryModel::targetEntryID(
    const NavigationTarget& target) const {
    if (std::holds_alternative<Undo>(target)) {
        return journal_.undoTargetEntryID();
    }
    if (std::holds_alternative<Redo>(target)) {
        return journal_.redoTargetEntryID();
    }
    return std::get<std::string>(target);
}

void WorkspaceHistoryModel::navigate(NavigationTarget target) {
    // An open drag or typing burst would be dropped by the editors' reload: no step is taken.
    if (isProcessing_ || hasLiveInteraction()) {
        refreshOffer();
        return;
    }
    if (navigationTask_) {
        navigationTask_->request_stop();
    }
    setProcessing(true);
    setFailure(std::nullopt);

    auto task = std::make_shared<std::stop_source>();
    navigationTask_ = task;
    // Undo has taken a kept change back already; any other step saves it first, and a change
    // still refused (the editor shows the disk failure again) keeps the history where it is.
    if (std::holds_alternative<Undo>(target) || !saveKeptChanges_ || !showsKeptChange()) {
        startNavigation(std::move(target), std::move(task), false);
        return;
    }
    QPointer<WorkspaceHistoryModel> guard(this);
    saveKeptChanges_([guard, target = std::move(target), task]() mutable {
        if (!guard || guard->navigationTask_ != task)
            return;
        if (guard->showsKeptChange() || task->stop_requested()) {
            guard->reloadJournalState();
            guard->setProcessing(false);
            guard->navigationTask_.reset();
            return;
        }
        guard->startNavigation(std::move(target), std::move(task), true);
    });
}

void WorkspaceHistoryModel::startNavigation(NavigationTarget target,
                                            std::shared_ptr<std::stop_source> task,
                                            bool savedKeptChange) {
    prepareInTurn(
        mutationQueue_, this, task->get_token(),
        [this, target, savedKeptChange](std::stop_token stop) {
            // No save runs in the turn: a drag begun or a change refused since the request is
            // seen here, and the step is not taken. A refused change is told; the person's own
            // drag or typing is simply left alone.
            if (hasLiveInteraction())
                throw scene::ProjectRequestValidator::cancelledFailure();
            if (showsKeptChange())
                throw keptChangeFailure();
            // A step tried again after an outside write was read is still the one the person
            // asked for: a change of theirs that landed while it waited is left alone, untaken.
            const std::string personsNewest = personsNewestEntryID(journal_.state());
            if (retriesAfterOutsideWrite_ == 0)
                personsNewestAtRequest_ = personsNewest;
            else if (personsNewest != personsNewestAtRequest_)
                throw scene::ProjectRequestValidator::cancelledFailure();
            // After another writer wrote, undo takes back the person's own newest step, and redo
            // their newest undo, per field onto the project as it is.
            std::optional<SceneHistoryJournal::MergedStepPlan> merged;
            if (currentDocument_ && std::holds_alternative<Undo>(target))
                merged = journal_.mergedUndoPlan();
            else if (currentDocument_ && std::holds_alternative<Redo>(target))
                merged = journal_.mergedRedoPlan();
            if (merged) {
                // Taking back a write from outside is told as whose change it was.
                undoneOutsideEntryID_.reset();
                if (!merged->isRedo && SceneHistoryJournal::isOutsideEntryID(merged->stepEntryID))
                    undoneOutsideEntryID_ = merged->stepEntryID;
                const NavigateSceneHistoryRequest request{
                    projectID_, currentRevision_(),
                    kRequestIDPrefix + support::makeLowercaseUUIDString(),
                    scene::SceneOperationAuthor::human, merged->stepEntryID};
                return work_.wrap(Job(
                    [navigate = navigateHistory_, request, plan = *merged,
                     current = currentDocument_(), writerOf = mutationQueue_.writerOfRevision(),
                     outside = outsideRevisionsSince(journal_.state(), merged->stepEntryID), stop] {
                        const auto conflict = [&](const SceneHistoryJournal::MergedStepPlan&) {
                            return changedSinceStepFailure(writerOfRanges(writerOf, outside));
                        };
                        return std::optional(
                            navigate->executeMerged(request, plan, current, conflict, stop));
                    }));
            }
            const std::optional<std::string> entryID = targetEntryID(target);
            undoneOutsideEntryID_.reset();
            if (entryID && std::holds_alternative<Undo>(target)) {
                const std::string current = journal_.state().currentEntryID;
                if (SceneHistoryJournal::isOutsideEntryID(current))
                    undoneOutsideEntryID_ = current;
            }
            // The kept change just saved is the newest step: what could be redone is gone, and
            // the redo asked for is told not taken rather than passed over in silence.
            if (!entryID && savedKeptChange && std::holds_alternative<Redo>(target))
                throw redoSupersededFailure();
            std::optional<NavigateSceneHistoryRequest> request;
            if (entryID)
                request = NavigateSceneHistoryRequest{
                    projectID_, currentRevision_(),
                    kRequestIDPrefix + support::makeLowercaseUUIDString(),
                    scene::SceneOperationAuthor::human, *entryID};
            // Without an entry there is nothing to undo or redo.
            return work_.wrap(Job([navigate = navigateHistory_, request, stop] {
                return request ? std::optional(navigate->execute(*request, stop)) : std::nullopt;
            }));
        },
        [this](std::optional<NavigateSceneHistoryResult> result) {
            retriesAfterOutsideWrite_ = 0;
            finishNavigation(nullptr, result);
        },
        [this, target, task, savedKeptChange](std::exception_ptr failure) {
            // Another writer's write on disk that the workspace has not read yet moved the
            // project on: it is read first, then the step is tried again on it.
            if (std::holds_alternative<std::string>(target) ||
                retriesAfterOutsideWrite_ >= kMaximumRetriesAfterOutsideWrite ||
                !isMovedOnByUnreadWrite(failure, currentRevision_()) || task->stop_requested()) {
                retriesAfterOutsideWrite_ = 0;
                finishNavigation(failure, std::nullopt);
                return;
            }
            ++retriesAfterOutsideWrite_;
            // Tried again once the write is read; a read that never reports (nobody follows the
            // package, or the read failed) leaves the step refused rather than the history busy.
            auto* giveUp = new QTimer(this);
            giveUp->setSingleShot(true);
            auto connection = std::make_shared<QMetaObject::Connection>();
            // Each path ends the wait once: the timer goes, and with it the other connection.
            *connection =
                connect(&mutationQueue_, &WorkspaceMutationIntentQueue::outsideWriteAdopted, giveUp,
                        [this, connection, giveUp, target, task, savedKeptChange] {
                            disconnect(*connection);
                            giveUp->stop();
                            giveUp->deleteLater();
                            if (navigationTask_ != task)
                                return;
                            startNavigation(target, task, savedKeptChange);
                        });
            connect(giveUp, &QTimer::timeout, this, [this, connection, giveUp, task, failure] {
                disconnect(*connection);
                giveUp->deleteLater();
                if (navigationTask_ != task)
                    return;
                retriesAfterOutsideWrite_ = 0;
                finishNavigation(failure, std::nullopt);
            });
            giveUp->start(kLongestWaitForOutsideWrite);
            mutationQueue_.requestOutsideWriteAdoption();
        });
}

bool WorkspaceHistoryModel::isMovedOnByUnreadWrite(const std::exception_ptr& failure,
                                                   std::int64_t heldRevision) {
    const std::optional<ProjectOperationFailure> own =
        support::failureOfKind<ProjectOperationFailure>(failure);
    return own && own->code == ProjectOperationFailure::Code::revisionConflict &&
           own->currentRevision && *own->currentRevision != heldRevision;
}

void WorkspaceHistoryModel::finishNavigation(
    std::exception_ptr failure, const std::optional<NavigateSceneHistoryResult>& result) {
    // The turn is released already; the state and the reload follow in this same main-thread step.
    if (failure) {
        present(failure);
        reloadJournalState();
    } else if (!result) {
        reloadJournalState();
    } else {
        setState(result->history);
        bool landed = false;
        try {
            reloadCanonical_(result->document, result->previousRevision);
            landed = true;
        } catch (...) {
            present(std::current_exception());
            reloadJournalState();
        }
        if (landed)
            Q_EMIT personsStepLanded();
        // Undo took back a write from outside (nothing of the person's was left to take back):
        // the person is told whose change it was.
        if (landed && undoneOutsideEntryID_)
            setFailure(undidOutsideWriteNotice(*undoneOutsideEntryID_));
    }
    undoneOutsideEntryID_.reset();
    setProcessing(false);
    navigationTask_.reset();
}

void WorkspaceHistoryModel::navigateForAutomation(
    const NavigateWorkspaceHistoryStepRequest& request,
    std::function<void(support::Outcome<NavigateWorkspaceHistoryStepResult>)> done) {
    using Outcome = support::Outcome<NavigateWorkspaceHistoryStepResult>;
    if (isProcessing_) {
        done(Outcome::failure(std::make_exception_ptr(busyFailure())));
        return;
    }
    // The agent never moves the history under the person's open drag or typing, nor past a
    // change the person made that is not saved: both would be dropped by the editors' reload.
    if (hasLiveInteraction()) {
        done(Outcome::failure(std::make_exception_ptr(liveInteractionFailure())));
        return;
    }
    setProcessing(true);

    auto answer = std::make_shared<std::function<void(Outcome)>>(std::move(done));
    if (!saveKeptChanges_ || !showsKeptChange()) {
        startAutomation(request, std::move(answer));
        return;
    }
    QPointer<WorkspaceHistoryModel> guard(this);
    saveKeptChanges_([guard, request, answer]() mutable {
        if (!guard) {
            (*answer)(Outcome::failure(
                std::make_exception_ptr(scene::ProjectRequestValidator::cancelledFailure())));
            return;
        }
        if (guard->showsKeptChange()) {
            guard->reloadJournalState();
            guard->setProcessing(false);
            (*answer)(Outcome::failure(std::make_exception_ptr(keptChangeFailure())));
            return;
        }
        guard->startAutomation(request, std::move(answer));
    });
}

void WorkspaceHistoryModel::startAutomation(
    const NavigateWorkspaceHistoryStepRequest& request,
    std::shared_ptr<std::function<void(support::Outcome<NavigateWorkspaceHistoryStepResult>)>>
        answer) {
    using Outcome = support::Outcome<NavigateWorkspaceHistoryStepResult>;
    // No context: `answer` hears the outcome even when this model is gone by then.
    QPointer<WorkspaceHistoryModel> guard(this);
    prepareInTurn(
        mutationQueue_, nullptr, {},
        [guard, request](std::stop_token) -> std::function<NavigateWorkspaceHistoryStepResult()> {
            if (!guard)
                throw scene::ProjectRequestValidator::cancelledFailure();
            // No save runs in the turn: what began or was refused since the request refuses it.
            if (guard->hasLiveInteraction())
                throw liveInteractionFailure();
            if (guard->showsKeptChange())
                throw keptChangeFailure();
            // The step refers to the navigation use case; both stay alive for the whole step.
            return guard->work_.wrap([step = guard->navigateStep_,
                                      navigate = guard->navigateHistory_,
                                      request] { return step->execute(request, {}); });
        },
        [guard, answer](NavigateWorkspaceHistoryStepResult result) {
            if (guard)
                guard->finishAutomation(nullptr, std::move(result), *answer);
            else
                (*answer)(Outcome::success(std::move(result)));
        },
        [guard, answer](std::exception_ptr failure) {
            if (guard)
                guard->finishAutomation(failure, std::nullopt, *answer);
            else
                (*answer)(Outcome::failure(failure));
        });
}

void WorkspaceHistoryModel::finishAutomation(
    std::exception_ptr failure, std::optional<NavigateWorkspaceHistoryStepResult> result,
    const std::function<void(support::Outcome<NavigateWorkspaceHistoryStepResult>)>& done) {
    using Outcome = support::Outcome<NavigateWorkspaceHistoryStepResult>;
    if (failure) {
        reloadJournalState();
        setProcessing(false);
        done(Outcome::failure(cancellationAsFailure(failure)));
        return;
    }
    // A repeated request is answered from the step's receipt; once the workspace has moved past
    // that answer, its history and document are out of date: show the journal as it is now and
    // leave the editors alone.
    if (result->revision != currentRevision_()) {
        reloadJournalState();
        setProcessing(false);
        done(Outcome::success(std::move(*result)));
        return;
    }
    setState(result->history);
    if (result->changed) {
        try {
            reloadCanonical_(result->document, result->previousRevision);
        } catch (...) {
            const std::exception_ptr reloadFailure = std::current_exception();
            reloadJournalState();
            setProcessing(false);
            done(Outcome::failure(reloadFailure));
            return;
        }
    }
    setProcessing(false);
    done(Outcome::success(std::move(*result)));
}

void WorkspaceHistoryModel::present(std::exception_ptr failure) {
    // A scene failure here comes from reloading an editor, not from the user's step: it shows as
    // the internal failure.
    setFailure(support::presentedFailure(failure, internalFailure()));
}

void WorkspaceHistoryModel::setState(std::optional<SceneHistoryState> state) {
    if (state_ == state) {
        return;
    }
    state_ = std::move(state);
    Q_EMIT stateChanged();
}

void WorkspaceHistoryModel::setProcessing(bool processing) {
    if (isProcessing_ == processing) {
        return;
    }
    isProcessing_ = processing;
    Q_EMIT processingChanged();
}

void WorkspaceHistoryModel::reloadJournalState() {
    setState(journal_.state());
}

}  // namespace mirel::workspace
