#include "Mirel/Workspace/Sync/WorkspaceExternalSynchronization.h"

#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <stop_token>
#include <utility>

#include "Mirel/Repository/Coordinator/WorkspaceMutationCoordinator.h"
#include "Mirel/Scene/Library/RefreshOpenProjectUseCase.h"
#include "Mirel/Scene/MediaImport/SceneFileURL.h"
#include "Mirel/Scene/Project/ProjectRequestValidator.h"
#include "Mirel/Support/FailurePresentation.h"
#include "Mirel/Support/Log.h"
#include "Mirel/Support/MainThread.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Workspace/Session/WorkspaceDocumentStore.h"
#include "Mirel/Workspace/Session/WorkspaceEditorRegistry.h"
#include "Mirel/Workspace/Session/WorkspaceMutationIntentQueue.h"
#include "Mirel/Workspace/Sync/WorkspaceOutsideWriteAction.h"
#include "Mirel/Workspace/Sync/WorkspaceOutsideWriterLookup.h"
#include "Mirel/Workspace/Sync/WorkspaceProjectChangeObserver.h"

namespace mirel::workspace {

using scene::ProjectOperationFailure;

namespace {

bool isUnreadableProject(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const ProjectOperationFailure& projectFailure) {
        return projectFailure.code == ProjectOperationFailure::Code::projectUnreadable;
    } catch (...) {
        return false;
    }
}

}  // namespace

// One synchronisation, from the change that started its settle delay until it has released the
// turn. A newer change or `stop` cancels it through `stop`.
struct WorkspaceExternalSynchronization::Run {
    std::stop_source stop;
    // Past its settle delay: waiting for the turn or running.
    bool started = false;
    // When it reads at the latest however often the package changes while it settles.
    std::chrono::steady_clock::time_point latestStart =
        std::chrono::steady_clock::now() + kLongestSettle;
    // Held from the turn's grant through the refresh and the adoption until `finish`.
    WorkspaceMutationTurn turn;
    // Who wrote the refreshed revision; set on the worker before the refresh is handed back.
    std::shared_ptr<WorkspaceOutsideWriter> writer =
        std::make_shared<WorkspaceOutsideWriter>(WorkspaceOutsideWriter::unknown);
    // The file was rewritten without a new revision.
    bool rewrittenInPlace = false;
};

WorkspaceExternalSynchronization::WorkspaceExternalSynchronization(
    std::string projectURL, WorkspaceDocumentStore& documentStore,
    WorkspaceMutationIntentQueue& mutationQueue,
    repository::WorkspaceMutationCoordinator& coordinator,
    const scene::RefreshOpenProjectUseCase& refreshOpenProject, WorkspaceEditorRegistry& editors,
    CanonicalValidation validateCanonical, QObject* parent)
    : QObject(parent),
      projectURL_(std::move(projectURL)),
      documentStore_(documentStore),
      mutationQueue_(mutationQueue),
      coordinator_(coordinator),
      refreshOpenProject_(refreshOpenProject),
      editors_(editors),
      validateCanonical_(std::move(validateCanonical)),
      settleTimer_(new QTimer(this)) {
    // A save the project on disk moved past names who committed the revision it met.
    editors_.setWriterOfRevision(
        [package = scene::SceneFileURL::path(projectURL_)](std::int64_t after, std::int64_t upTo) {
            return outsideWriterOfRevisions(package, after, upTo);
        });
    // From the revision the workspace holds.
    editors_.setHeldRevision([&documentStore] { return documentStore.revision(); });
    // A save built on a write from outside names who wrote it.
    mutationQueue_.setWriterOfRevision(editors_.writerOfRevision());
    settleTimer_->setSingleShot(true);
    settleTimer_->setTimerType(Qt::PreciseTimer);
    settleTimer_->setInterval(kSettleDelay);
    connect(settleTimer_, &QTimer::timeout, this, [this] {
        if (pending_) {
            synchronize(pending_);
        }
    });
    connect(&mutationQueue_, &WorkspaceMutationIntentQueue::outsideWriteAdoptionRequested, this,
            &WorkspaceExternalSynchronization::synchronizeAtOnce);
    connect(&mutationQueue_, &WorkspaceMutationIntentQueue::outsideWriteLanded, this,
            [this](qint64 previousRevision, qint64, WorkspaceOutsideWriter writer) {
                showLandedOutsideWrite(previousRevision, writer);
            });
}

WorkspaceExternalSynchronization::~WorkspaceExternalSynchronization() {
    stop();
}

const ProjectOperationFailure& WorkspaceExternalSynchronization::fallbackFailure() {
    static const ProjectOperationFailure failure(
        ProjectOperationFailure::Code::internalError,
        "Mirel could not refresh the Agent's project changes.", /*retryable=*/true,
        /*projectUnchanged=*/false, std::nullopt, "Wait for the Agent turn to finish, then retry.");
    return failure;
}

const ProjectOperationFailure& WorkspaceExternalSynchronization::changedOutsideNotice() {
    static const ProjectOperationFailure notice(
        ProjectOperationFailure::Code::revisionConflict, "The project was changed outside Mirel.",
        /*retryable=*/false, /*projectUnchanged=*/false, std::nullopt,
        "Mirel now shows the project as it is on disk, and your next changes are saved onto it.");
    return notice;
}

void WorkspaceExternalSynchronization::start() {
    isStarted_ = true;
    if (observer_) {
        return;
    }
    const std::filesystem::path directory = scene::SceneFileURL::path(projectURL_);
    if (directory.empty()) {
        return;  // not a local package: nothing to watch
    }
    // The watch's thread hands each change to the main thread; a change that arrives after this
    // object is gone is dropped there.
    observer_ = WorkspaceProjectChangeObserver::observe(
        directory, [this] { support::postToMainThread(this, [this] { noteProjectChanged(); }); });
}

void WorkspaceExternalSynchronization::stop() {
    isStarted_ = false;
    followUp_ = false;
    followUpAtOnce_ = false;
    settleTimer_->stop();
    if (pending_) {
        pending_->stop.request_stop();
        pending_.reset();
    }
    // Joins the watch's thread, so no change is posted after this.
    observer_.reset();
}

void WorkspaceExternalSynchronization::noteProjectChanged() {
    if (!isStarted_) {
        return;  // posted before the watch stopped
    }
    // A trailing debounce while the synchronisation settles. Once it waits for the turn or runs
    // it reads the package as it is then, so it is left to finish and another follows it: a
    // writer writing more often than a synchronisation takes would otherwise cancel every one.
    if (pending_ && pending_->started) {
        followUp_ = true;
        return;
    }
    if (!pending_) {
        pending_ = std::make_shared<Run>();
    }
    const auto untilLatest = std::chrono::ceil<std::chrono::milliseconds>(
        pending_->latestStart - std::chrono::steady_clock::now());
    settleTimer_->start(std::clamp(untilLatest, std::chrono::milliseconds(0),
                                   std::chrono::milliseconds(kSettleDelay)));
}

void WorkspaceExternalSynchronization::synchronizeAtOnce() {
    if (!isStarted_) {
        return;
    }
    if (pending_ && pending_->started) {
        followUp_ = true;
        followUpAtOnce_ = true;
        return;
    }
    if (!pending_) {
        pending_ = std::make_shared<Run>();
    }
    // Once the main thread is free: the commit that asked hands its outcome on first.
    settleTimer_->start(std::chrono::milliseconds(0));
}

void WorkspaceExternalSynchronization::showLandedOutsideWrite(std::int64_t previousRevision,
                                                              WorkspaceOutsideWriter writer) {
    // Its writer is known at once: a conflict the commit tells names it.
    editors_.setOutsideWriter(writer);
    if (!isStarted_) {
        return;  // the workspace closes, or its owner adopts writes itself
    }
    // The store took the write within the commit, so the synchronisation that reads it later
    // finds nothing new; the editors follow it here, as they follow an adopted write, once the
    // commit's editor has heard its outcome.
    QPointer<WorkspaceExternalSynchronization> self(this);
    QTimer::singleShot(0, this, [self, previousRevision] {
        if (!self) {
            return;
        }
        try {
            self->editors_.reloadAll(previousRevision, /*afterOutsideWrite=*/true);
        } catch (...) {
            self->present(Run(), std::current_exception());
        }
        // Saves that waited for this write are saved onto it.
        self->mutationQueue_.noteOutsideWriteAdopted();
    });
}

void WorkspaceExternalSynchronization::clearFailure() {
    setFailure(std::nullopt);
}

void WorkspaceExternalSynchronization::setFailure(std::optional<ProjectOperationFailure> failure) {
    if (failure_ == failure) {
        return;
    }
    failure_ = std::move(failure);
    Q_EMIT failureChanged();
}

void WorkspaceExternalSynchronization::synchronize(const std::shared_ptr<Run>& run) {
    if (run->stop.stop_requested()) {
        return;  // cancelled while it settled
    }
    run->started = true;
    QPointer<WorkspaceExternalSynchronization> self(this);
    // Waiting for the turn does not react to a cancellation; the holder notices it once the turn
    // is granted and gives it back at once.
    mutationQueue_.acquireTurn([self, run](WorkspaceMutationTurn turn, std::exception_ptr failure) {
        if (failure) {
            if (self) {
                self->finish(run, failure);
            }
            return;
        }
        if (!self) {
            return;  // `turn` goes back as it leaves scope
        }
        run->turn = std::move(turn);
        self->synchronizeInTurn(run);
    });
}

void WorkspaceExternalSynchronization::synchronizeInTurn(const std::shared_ptr<Run>& run) {
    if (run->stop.stop_requested()) {
        finish(run, std::make_exception_ptr(scene::ProjectRequestValidator::cancelledFailure()));
        return;
    }
    // The known document is read only now that the turn is held: no commit of this workspace
    // can move it meanwhile.
    scene::RefreshOpenProjectRequest request{documentStore_.document()};
    const scene::RefreshOpenProjectUseCase& refresh = refreshOpenProject_;
    QPointer<WorkspaceExternalSynchronization> self(this);
    // The queue outlives this object inside the session; tying the continuation to it lets the
    // turn be released on the main thread even when this object is gone by then.
    support::runInBackground(
        &mutationQueue_,
        work_.wrap([&refresh, request = std::move(request), stop = run->stop.get_token(),
                    writer = run->writer, package = scene::SceneFileURL::path(projectURL_)] {
            scene::RefreshOpenProjectResult result = refresh.execute(request, stop);
            // A file rewritten without a new revision has no receipt naming its writer.
            if (result.changed && result.revision > result.previousRevision)
                *writer =
                    outsideWriterOfRevisions(package, result.previousRevision, result.revision);
            return result;
        }),
        [self, run](support::Outcome<scene::RefreshOpenProjectResult> outcome) {
            if (!self) {
                run->turn.release();
                return;
            }
            self->didRefresh(run, outcome);
        });
}

void WorkspaceExternalSynchronization::didRefresh(
    const std::shared_ptr<Run>& run, support::Outcome<scene::RefreshOpenProjectResult>& outcome) {
    if (!outcome.succeeded()) {
        // A project file that another program left unreadable is not this window's failure: the
        // workspace keeps the last document it read, and the window whose edit meets the damage
        // reports it. A later readable file is adopted as usual.
        if (isUnreadableProject(outcome.failure())) {
            support::logIgnoredFailure("workspace",
                                       "refreshing a project whose file cannot be read; the "
                                       "last document read stays",
                                       outcome.failure());
            finish(run, nullptr);
            return;
        }
        finish(run, outcome.failure());
        return;
    }
    const scene::RefreshOpenProjectResult& result = outcome.get();
    if (!result.changed) {
        // The workspace's own commit, or nothing new: no adoption, and an earlier failure stays.
        // A save that met a write adopted meanwhile tries again.
        mutationQueue_.noteOutsideWriteAdopted();
        finish(run, nullptr);
        return;
    }
    const scene::SceneDocument& document = result.project.document;
    try {
        validateCanonical_(document);
    } catch (...) {
        finish(run, std::current_exception());
        return;
    }

    // Said before the store takes the document: an edit that waited for this write and is refused
    // once the store holds it names its writer.
    editors_.setOutsideWriter(*run->writer);
    const std::int64_t previousRevision = result.previousRevision;
    const std::int64_t adoptedRevision = document.revision;
    run->rewrittenInPlace = adoptedRevision == previousRevision;
    // The history names the write by what it changed, and the agent's as the agent's.
    const repository::SceneHistoryAction action =
        outsideWriteAction(documentStore_.document(), document);
    const std::string writerTag =
        *run->writer == WorkspaceOutsideWriter::agent
            ? repository::WorkspaceMutationCoordinator::kAgentWriteRequestSuffix
            : "";
    repository::WorkspaceMutationCoordinator& coordinator = coordinator_;
    QPointer<WorkspaceExternalSynchronization> self(this);
    support::runInBackground(
        &mutationQueue_,
        work_.wrap([&coordinator, document, action, writerTag, stop = run->stop.get_token()] {
            coordinator.synchronizeExternalCanonical(document, stop, action, writerTag);
        }),
        [self, run, previousRevision, adoptedRevision,
         adopted = document](support::Outcome<void> outcome) {
            if (!self) {
                run->turn.release();
                return;
            }
            self->didAdopt(run, previousRevision, adoptedRevision, adopted, outcome.failure());
        });
}

void WorkspaceExternalSynchronization::didAdopt(const std::shared_ptr<Run>& run,
                                                std::int64_t previousRevision,
                                                std::int64_t adoptedRevision,
                                                const scene::SceneDocument& adopted,
                                                std::exception_ptr adoptionFailure) {
    // The coordinator can fail after the store took the document (recording the history).
    // Whenever the store holds it, the editors must follow, whatever else failed and whether or
    // not this synchronisation was cancelled meanwhile: an editor left showing the older document
    // would save its values over the adopted one.
    if (documentStore_.revision() != adoptedRevision ||
        (run->rewrittenInPlace && !(documentStore_.document() == adopted))) {
        finish(run, adoptionFailure);
        return;
    }
    std::exception_ptr failure = adoptionFailure;
    try {
        validateCanonical_(documentStore_.document());
    } catch (...) {
        if (!failure) {
            failure = std::current_exception();
        }
    }
    try {
        // An editor that cannot reload stays marked at `previousRevision`, so that its next save
        // fails as a revision conflict instead of overwriting the adopted document.
        editors_.setOutsideWriter(*run->writer);
        editors_.reloadAll(previousRevision, /*afterOutsideWrite=*/true);
    } catch (...) {
        if (!failure) {
            failure = std::current_exception();
        }
    }
    if (!failure) {
        // A rewrite without a new revision came from no transaction: the person is told that the
        // project was changed outside Mirel and what they see now is the file.
        setFailure(run->rewrittenInPlace ? std::optional(changedOutsideNotice()) : std::nullopt);
    }
    // Saves that met this write on disk are saved onto it.
    mutationQueue_.noteOutsideWriteAdopted();
    finish(run, failure);
}

void WorkspaceExternalSynchronization::finish(const std::shared_ptr<Run>& run,
                                              std::exception_ptr failure) {
    run->turn.release();
    if (pending_ == run) {
        pending_.reset();
        // Changes noted while it ran are read by the next one.
        if (followUp_ && isStarted_) {
            const bool atOnce = followUpAtOnce_;
            followUp_ = false;
            followUpAtOnce_ = false;
            pending_ = std::make_shared<Run>();
            settleTimer_->start(atOnce ? std::chrono::milliseconds(0) : kSettleDelay);
        }
    }
    present(*run, failure);
}

void WorkspaceExternalSynchronization::present(const Run& run, std::exception_ptr failure) {
    if (!failure || support::isOperationCancelled(failure)) {
        return;
    }
    const std::optional<ProjectOperationFailure> own =
        support::failureOfKind<ProjectOperationFailure>(failure);
    if (own && own->code != ProjectOperationFailure::Code::cancelled) {
        setFailure(*own);
        return;
    }
    // Cancelled by a newer change, whose own synchronisation follows, or by `stop`: nothing
    // failed that the user must see. Any other cancellation or failure shows the fallback.
    if (own && run.stop.stop_requested()) {
        return;
    }
    setFailure(fallbackFailure());
}

}  // namespace mirel::workspace
