/*
 * Runs commits one at a time with a flag and a deque: the flag stays set while the turn passes
 * from holder to waiter and clears once nobody waits. A turn that ends comes back through
 * releaseTurn, which picks the next waiter or wakes those waiting for the drain. Sealing refuses
 * new callers but keeps the waiters already queued.
 */
#include "Mirel/Workspace/Session/WorkspaceMutationIntentQueue.h"

#include <utility>

#include "Mirel/Scene/Project/ProjectRequestValidator.h"
#include "Mirel/Support/MainThread.h"

namespace mirel::workspace {

namespace {

std::exception_ptr cancelledFailure() {
    return std::make_exception_ptr(scene::ProjectRequestValidator::cancelledFailure());
}

}  // namespace

WorkspaceMutationIntentQueue::WorkspaceMutationIntentQueue(QObject* parent)
    : QObject(parent),
      link_(std::make_shared<WorkspaceMutationTurn::QueueLink>(
          WorkspaceMutationTurn::QueueLink{this})) {}

WorkspaceMutationIntentQueue::~WorkspaceMutationIntentQueue() = default;

WorkspaceMutationTurn WorkspaceMutationIntentQueue::grantedTurn() const {
    return WorkspaceMutationTurn(link_);
}

void WorkspaceMutationIntentQueue::acquireTurn(TurnHandler onTurn) {
    // Checked before the busy flag, so a closing queue refuses newcomers instead of lengthening
    // its own drain.
    if (isSealed_) {
        onTurn(WorkspaceMutationTurn(), cancelledFailure());
        return;
    }
    if (isPerforming_) {
        waiters_.push_back(std::move(onTurn));
        return;
    }
    // Set before the call because `onTurn` may ask for another turn before it returns; that
    // request then queues.
    isPerforming_ = true;
    onTurn(grantedTurn(), nullptr);
}

void WorkspaceMutationIntentQueue::acquireTurn(std::weak_ptr<const void> holder,
                                               TurnHandler onTurn) {
    acquireTurn([holder = std::move(holder), onTurn = std::move(onTurn)](
                    WorkspaceMutationTurn turn, std::exception_ptr refused) {
        // A holder that is gone gives the turn back as `turn` goes out of scope.
        if (!holder.expired())
            onTurn(std::move(turn), refused);
    });
}

void WorkspaceMutationIntentQueue::releaseTurn() {
    if (!waiters_.empty()) {
        TurnHandler next = std::move(waiters_.front());
        // `isPerforming_` stays true: with A and B waiting, A is posted, B becomes first and a
        // newcomer C goes behind B.
        waiters_.pop_front();
        // The turn passes straight to the oldest waiter; it continues at a later turn of the
        // event loop, after this release has returned.
        support::postToMainThread(this,
                                  [this, next = std::move(next)] { next(grantedTurn(), nullptr); });
        return;
    }
    isPerforming_ = false;
    std::deque<std::function<void()>> drained;
    // Emptying the member first means each drain callback is posted once.
    drained.swap(drainWaiters_);
    for (auto& resume : drained) {
        support::postToMainThread(this, std::move(resume));
    }
}

void WorkspaceMutationIntentQueue::beginClosingAndDrain(std::function<void()> onDrained) {
    // Sealed before `onDrained` can run, so a turn requested from inside it is refused.
    isSealed_ = true;
    if (!isPerforming_) {
        onDrained();
        return;
    }
    drainWaiters_.push_back(std::move(onDrained));
}

}  // namespace mirel::workspace
