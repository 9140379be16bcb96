#include "Mirel/Workspace/Session/WorkspaceEditorSaveLoop.h"

#include <QObject>
#include <QTimer>

#include "Mirel/Scene/Project/ProjectRequestValidator.h"
#include "Mirel/Support/BackgroundWorkGroup.h"
#include "Mirel/Support/MainThread.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Workspace/Session/WorkspaceFailurePresentation.h"
#include "Mirel/Workspace/Session/WorkspaceMutationIntentQueue.h"

namespace mirel::workspace {

WorkspaceEditorSaveLoopBase::WorkspaceEditorSaveLoopBase(
    QObject& context, WorkspaceMutationIntentQueue& mutationQueue,
    support::BackgroundWorkGroup& work, Callbacks callbacks)
    : context_(context),
      mutationQueue_(mutationQueue),
      work_(work),
      callbacks_(std::move(callbacks)) {}

WorkspaceEditorSaveLoopBase::~WorkspaceEditorSaveLoopBase() {
    cancel();
    // A save whose result can no longer be delivered gives its turn back here.
    if (holdsTurn_)
        mutationQueue_.releaseTurn();
}

void WorkspaceEditorSaveLoopBase::cancel() {
    if (task_)
        task_->cancel();
}

void WorkspaceEditorSaveLoopBase::startIfNeeded() {
    if (task_)
        return;
    auto task = WorkspaceEditorTask::make();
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

void WorkspaceEditorSaveLoopBase::whenIdle(std::function<void()> then) {
    if (!task_) {
        then();
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    task_->whenFinished([this, alive, then = std::move(then)]() mutable {
        if (alive.expired())
            return;
        QTimer::singleShot(0, &context_, [this, alive, then = std::move(then)]() mutable {
            if (!alive.expired())
                whenIdle(std::move(then));
        });
    });
}

void WorkspaceEditorSaveLoopBase::saveInTurn(
    const std::shared_ptr<WorkspaceEditorTask>& task,
    std::function<std::function<void()>(std::stop_token)> prepare,
    std::function<void(std::exception_ptr)> done) {
    std::weak_ptr<bool> alive = alive_;
    WorkspaceMutationIntentQueue& queue = mutationQueue_;
    mutationQueue_.acquireTurn([this, alive, &queue, task, prepare = std::move(prepare),
                                done = std::move(done)](std::exception_ptr refused) {
        if (alive.expired()) {
            // The editor went away while it waited: a turn granted now goes straight back, or
            // every later commit of the workspace would wait for it.
            if (!refused)
                queue.releaseTurn();
            return;
        }
        if (refused) {
            done(refused);
            return;
        }
        holdsTurn_ = true;
        if (task->isCancelled()) {
            holdsTurn_ = false;
            mutationQueue_.releaseTurn();
            done(std::make_exception_ptr(scene::ProjectRequestValidator::cancelledFailure()));
            return;
        }
        std::function<void()> save;
        try {
            save = prepare(task->stopToken());
        } catch (...) {
            holdsTurn_ = false;
            mutationQueue_.releaseTurn();
            done(std::current_exception());
            return;
        }
        support::runInBackground(&context_, work_.wrap(cancellationAsFailure(std::move(save))),
                                 [this, done](support::Outcome<void> outcome) {
                                     // The turn goes back before the editor is touched.
                                     holdsTurn_ = false;
                                     mutationQueue_.releaseTurn();
                                     done(outcome.succeeded() ? nullptr : outcome.failure());
                                 });
    });
}

void WorkspaceEditorSaveLoopBase::leave(const std::shared_ptr<WorkspaceEditorTask>& task) {
    if (callbacks_.willEnd)
        callbacks_.willEnd();
    if (task_ == task) {
        task_.reset();
        if (callbacks_.taskChanged)
            callbacks_.taskChanged();
    }
    task->finish();
    if (!hasWaiting())
        return;
    if (callbacks_.resume)
        callbacks_.resume();
    else
        startIfNeeded();
}

}  // namespace mirel::workspace
