#include "Mirel/Workspace/Session/WorkspaceOvertakenImport.h"

#include <QTimer>
#include <utility>

#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Support/FailurePresentation.h"
#include "Mirel/Workspace/Session/WorkspaceFailurePresentation.h"

namespace mirel::workspace {

WorkspaceOvertakenImport::WorkspaceOvertakenImport(QObject& context) : context_(context) {}

WorkspaceOvertakenImport::~WorkspaceOvertakenImport() {
    *alive_ = false;
}

bool WorkspaceOvertakenImport::park(const std::shared_ptr<WorkspaceEditorTask>& task,
                                    const std::exception_ptr& failure, std::function<void()> retry,
                                    std::function<void(std::exception_ptr)> fail) {
    if (parked_ || !task || task->isCancelled() || !isOvertakenByOutsideWrite(failure))
        return false;
    const std::optional<scene::ProjectOperationFailure> own =
        support::failureOfKind<scene::ProjectOperationFailure>(failure);
    if (!own || !own->currentRevision)
        return false;
    parked_ = Parked{task, *own->currentRevision, failure, std::move(retry), std::move(fail)};
    std::weak_ptr<bool> alive = alive_;
    QTimer::singleShot(kWaitMilliseconds, &context_, [this, alive, task] {
        if (alive.expired() || !parked_ || parked_->task != task)
            return;
        Parked taken = std::move(*std::exchange(parked_, std::nullopt));
        taken.fail(taken.overtaken);
    });
    // A flush waiting for the import goes on: the adoption it waits for comes after it.
    settled();
    return true;
}

void WorkspaceOvertakenImport::resume(std::int64_t storeRevision) {
    if (!parked_ || storeRevision < parked_->revision)
        return;
    Parked taken = std::move(*std::exchange(parked_, std::nullopt));
    taken.retry();
}

void WorkspaceOvertakenImport::cancel(const std::shared_ptr<WorkspaceEditorTask>& task,
                                      std::exception_ptr failure) {
    if (!parked_ || parked_->task != task)
        return;
    Parked taken = std::move(*std::exchange(parked_, std::nullopt));
    taken.fail(std::move(failure));
}

void WorkspaceOvertakenImport::drop(std::exception_ptr failure) {
    if (parked_)
        cancel(parked_->task, std::move(failure));
}

void WorkspaceOvertakenImport::whenSettled(bool importing, std::function<void()> then) {
    if (!importing || parked_) {
        then();
        return;
    }
    waiters_.push_back(std::move(then));
}

void WorkspaceOvertakenImport::settled() {
    for (auto& waiter : std::exchange(waiters_, {}))
        waiter();
}

}  // namespace mirel::workspace
