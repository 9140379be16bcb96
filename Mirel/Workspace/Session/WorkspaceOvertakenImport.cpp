#include "Mirel/Workspace/Session/WorkspaceOvertakenImport.h"

#include <QTimer>
#include <algorithm>
#include <optional>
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
                                    std::function<void(std::exception_ptr)> fail,
                                    std::uint64_t order) {
    if (!task || task->isCancelled() || !isOvertakenByOutsideWrite(failure))
        return false;
    const std::optional<scene::ProjectOperationFailure> own =
        support::failureOfKind<scene::ProjectOperationFailure>(failure);
    if (!own || !own->currentRevision)
        return false;
    if (order == 0)
        order = nextOrder();
    const std::uint64_t id = ++nextID_;
    // Behind every import made before it, ahead of those made after it that wait already.
    const auto place = std::upper_bound(
        parked_.begin(), parked_.end(), order,
        [](std::uint64_t wanted, const Parked& parked) { return wanted < parked.order; });
    parked_.insert(place, Parked{id, order, task, *own->currentRevision, failure, std::move(retry),
                                 std::move(fail)});
    std::weak_ptr<bool> alive = alive_;
    // Only this import fails when its write is not adopted in time; the others keep waiting.
    QTimer::singleShot(kWaitMilliseconds, &context_, [this, alive, id] {
        if (alive.expired())
            return;
        const auto found = std::find_if(parked_.begin(), parked_.end(),
                                        [id](const Parked& parked) { return parked.id == id; });
        if (found == parked_.end())
            return;
        Parked taken = std::move(*found);
        parked_.erase(found);
        taken.fail(taken.overtaken);
    });
    // A flush waiting for the import goes on: the adoption it waits for comes after it.
    settled();
    return true;
}

bool WorkspaceOvertakenImport::waitsBeyond(std::int64_t storeRevision) const {
    return std::any_of(parked_.begin(), parked_.end(), [storeRevision](const Parked& parked) {
        return storeRevision < parked.revision;
    });
}

void WorkspaceOvertakenImport::resume(std::int64_t storeRevision) {
    // The ones at the front the workspace now holds the revision of, in the order made; taken
    // out first, as a retry may wait here again.
    const auto ready =
        std::find_if(parked_.begin(), parked_.end(),
                     [storeRevision](const Parked& p) { return storeRevision < p.revision; });
    std::vector<Parked> taken(std::make_move_iterator(parked_.begin()),
                              std::make_move_iterator(ready));
    parked_.erase(parked_.begin(), ready);
    for (Parked& parked : taken)
        parked.retry();
}

void WorkspaceOvertakenImport::cancel(const std::shared_ptr<WorkspaceEditorTask>& task,
                                      std::exception_ptr failure) {
    const auto found = std::find_if(parked_.begin(), parked_.end(),
                                    [&task](const Parked& parked) { return parked.task == task; });
    if (!task || found == parked_.end())
        return;
    Parked taken = std::move(*found);
    parked_.erase(found);
    taken.fail(std::move(failure));
}

void WorkspaceOvertakenImport::drop(std::exception_ptr failure) {
    std::vector<Parked> taken = std::exchange(parked_, {});
    for (Parked& parked : taken)
        parked.fail(failure);
}

void WorkspaceOvertakenImport::whenSettled(bool importing, std::function<void()> then) {
    if (!importing || isParked()) {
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
