#include "Mirel/Workspace/Session/WorkspaceOvertakenImport.h"

#include <QTimer>
#include <algorithm>
#include <chrono>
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
    // One that waits again after its retry keeps the deadline of its first wait: a stream of
    // writes that overtake each retry never holds it back for longer than one wait. Deadlines
    // long past are forgotten (a retry follows its deadline by one commit at most).
    const auto now = std::chrono::steady_clock::now();
    const std::chrono::milliseconds wait(kWaitMilliseconds);
    std::erase_if(deadlines_, [&](const auto& entry) { return entry.second + wait < now; });
    const auto deadline = deadlines_.try_emplace(order, now + wait).first->second;
    const auto remaining = std::max(std::chrono::ceil<std::chrono::milliseconds>(deadline - now),
                                    std::chrono::milliseconds(0));
    const std::uint64_t id = ++nextID_;
    // Behind every import made before it, ahead of those made after it that wait already.
    const auto place = std::upper_bound(
        parked_.begin(), parked_.end(), order,
        [](std::uint64_t wanted, const Parked& parked) { return wanted < parked.order; });
    parked_.insert(place, Parked{id, order, task, *own->currentRevision, failure, std::move(retry),
                                 std::move(fail)});
    std::weak_ptr<bool> alive = alive_;
    // Only this import fails when its write is not adopted in time; the others keep waiting.
    QTimer::singleShot(remaining, &context_, [this, alive, id] {
        if (alive.expired())
            return;
        const auto found = std::find_if(parked_.begin(), parked_.end(),
                                        [id](const Parked& parked) { return parked.id == id; });
        if (found == parked_.end())
            return;
        Parked taken = std::move(*found);
        parked_.erase(found);
        taken.fail(taken.overtaken);
        // The ones it held back whose revision the workspace holds go on now.
        if (!alive.expired())
            resume(heldRevision_);
    });
    // A flush waiting for the import goes on: the adoption it waits for comes after it.
    settled();
    return true;
}

std::exception_ptr WorkspaceOvertakenImport::waitingAheadOf(std::uint64_t order) const {
    if (parked_.empty() || parked_.front().order >= order)
        return {};
    return parked_.front().overtaken;
}

bool WorkspaceOvertakenImport::waitsBeyond(std::int64_t storeRevision) const {
    // Only the first counts: resume commits the ready ones from the front, in the order made.
    return !parked_.empty() && storeRevision < parked_.front().revision;
}

void WorkspaceOvertakenImport::resume(std::int64_t storeRevision) {
    heldRevision_ = std::max(heldRevision_, storeRevision);
    // The ones at the front the workspace now holds the revision of, in the order made; taken
    // out first, as a retry may wait here again. They are retried one by one from `resuming_`, so
    // that a drop or a cancel from inside a retry ends those not retried yet too.
    const auto ready =
        std::find_if(parked_.begin(), parked_.end(),
                     [storeRevision](const Parked& p) { return storeRevision < p.revision; });
    resuming_.insert(resuming_.end(), std::make_move_iterator(parked_.begin()),
                     std::make_move_iterator(ready));
    parked_.erase(parked_.begin(), ready);
    const std::weak_ptr<bool> alive = alive_;
    while (!resuming_.empty()) {
        Parked taken = std::move(resuming_.front());
        resuming_.erase(resuming_.begin());
        taken.retry();
        // The retry closed the editor: nothing of it is touched any more.
        if (alive.expired())
            return;
    }
}

void WorkspaceOvertakenImport::cancel(const std::shared_ptr<WorkspaceEditorTask>& task,
                                      std::exception_ptr failure) {
    if (!task)
        return;
    for (std::vector<Parked>* list : {&resuming_, &parked_}) {
        const auto found = std::find_if(list->begin(), list->end(), [&task](const Parked& parked) {
            return parked.task == task;
        });
        if (found == list->end())
            continue;
        Parked taken = std::move(*found);
        list->erase(found);
        taken.fail(std::move(failure));
        return;
    }
}

void WorkspaceOvertakenImport::drop(std::exception_ptr failure) {
    // Those a running resume did not retry yet come first: they were made before the others.
    std::vector<Parked> taken = std::exchange(resuming_, {});
    for (Parked& parked : std::exchange(parked_, {}))
        taken.push_back(std::move(parked));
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
