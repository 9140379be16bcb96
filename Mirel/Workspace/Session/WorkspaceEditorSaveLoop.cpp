/*
 * Runs an editor's queued saves as one task at a time. startIfNeeded posts the first saveNext,
 * each save goes through saveInTurn, and leave ends the task and starts again if edits are still
 * queued. While parked_ is set no new loop starts; an adopted outside write or whenIdle clears it
 * through resumeParked. The posted callbacks hold a weak reference to alive_ and do nothing once
 * the loop is destroyed.
 */
#include "Mirel/Workspace/Session/WorkspaceEditorSaveLoop.h"

#include <QObject>
#include <QTimer>

#include "Mirel/Support/BackgroundWorkGroup.h"
#include "Mirel/Workspace/Session/WorkspaceFailurePresentation.h"
#include "Mirel/Workspace/Session/WorkspaceMutationIntentQueue.h"
#include "Mirel/Workspace/Session/WorkspacePrepareInTurn.h"

namespace mirel::workspace {

WorkspaceEditorSaveLoopBase::WorkspaceEditorSaveLoopBase(
    QObject& context, WorkspaceMutationIntentQueue& mutationQueue,
    support::BackgroundWorkGroup& work, Callbacks callbacks)
    : context_(context),
      mutationQueue_(mutationQueue),
      work_(work),
      callbacks_(std::move(callbacks)),
      lifetime_(std::make_unique<QObject>()) {
    // Edits that waited for a write from outside are saved onto it as soon as it is adopted.
    QObject::connect(&mutationQueue_, &WorkspaceMutationIntentQueue::outsideWriteAdopted,
                     lifetime_.get(), [this] { resumeParked(); });
}

WorkspaceEditorSaveLoopBase::~WorkspaceEditorSaveLoopBase() {
    cancel();
}

// Only marks the task: task_ stays set until saveNext sees the cancellation and calls leave.
// Queued edits are kept, so leave may start a new loop for them.
void WorkspaceEditorSaveLoopBase::cancel() {
    if (task_)
        task_->cancel();
}

void WorkspaceEditorSaveLoopBase::startIfNeeded() {
    if (task_ || parked_)
        return;
    auto task = WorkspaceEditorTask::make();
    // Set before the loop is posted, so a second call in the same event returns above instead of
    // posting another loop.
    task_ = task;
    if (callbacks_.taskChanged)
        callbacks_.taskChanged();
    std::weak_ptr<bool> alive = alive_;
    QTimer::singleShot(0, &context_, [this, alive, task] {
        if (alive.expired())
            return;
        if (callbacks_.willRun)
            callbacks_.willRun();
        saveNext(task);
    });
}

void WorkspaceEditorSaveLoopBase::park() {
    // Set before the request, so an adoption signalled during that call already finds the edits
    // parked. resumeParked then clears the flag, startIfNeeded returns because task_ is still set,
    // and the leave that follows in saveNext restarts the loop.
    parked_ = true;
    mutationQueue_.requestOutsideWriteAdoption();
}

void WorkspaceEditorSaveLoopBase::resumeParked() {
    if (!parked_)
        return;
    parked_ = false;
    if (hasWaiting())
        startIfNeeded();
}

void WorkspaceEditorSaveLoopBase::whenIdle(std::function<void()> then) {
    resumeParked();
    waitUntilIdle(std::move(then));
}

void WorkspaceEditorSaveLoopBase::waitUntilIdle(std::function<void()> then) {
    if (!task_) {
        then();
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    task_->whenFinished([this, alive, then = std::move(then)]() mutable {
        if (alive.expired())
            return;
        // leave calls finish before it restarts the loop, so task_ is looked at again on a later
        // turn, when a follow-up loop shows.
        QTimer::singleShot(0, &context_, [this, alive, then = std::move(then)]() mutable {
            if (!alive.expired())
                waitUntilIdle(std::move(then));
        });
    });
}

void WorkspaceEditorSaveLoopBase::saveInTurn(
    const std::shared_ptr<WorkspaceEditorTask>& task,
    std::function<std::function<void()>(std::stop_token)> prepare,
    std::function<void(std::exception_ptr)> done) {
    prepareInTurn(
        mutationQueue_, lifetime_.get(), task->stopToken(),
        [this, prepare = std::move(prepare)](std::stop_token stop) {
            return work_.wrap(prepare(std::move(stop)));
        },
        [done] { done(nullptr); }, done);
}

bool WorkspaceEditorSaveLoopBase::parks(const std::exception_ptr& failure) {
    return isOvertakenByOutsideWrite(failure);
}

void WorkspaceEditorSaveLoopBase::noteLandedOnOutsideWrite(const WorkspaceSaveLanding& landing) {
    mutationQueue_.noteOutsideWriteLanded(landing.previousRevision, landing.metRevision,
                                          landing.writer);
}

WorkspaceWriterOfRevision WorkspaceEditorSaveLoopBase::writerOfRevision() const {
    return mutationQueue_.writerOfRevision();
}

void WorkspaceEditorSaveLoopBase::leave(const std::shared_ptr<WorkspaceEditorTask>& task) {
    if (callbacks_.willEnd)
        callbacks_.willEnd();
    if (task_ == task) {
        // Dropped before taskChanged and finish, so whoever they notify finds no task for the
        // ended loop.
        task_.reset();
        if (callbacks_.taskChanged)
            callbacks_.taskChanged();
    }
    task->finish();
    // startIfNeeded tests parked_ itself, but the resume callback is only held back here.
    if (!hasWaiting() || parked_)
        return;
    if (callbacks_.resume)
        callbacks_.resume();
    else
        startIfNeeded();
}

}  // namespace mirel::workspace
