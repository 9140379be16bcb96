/*
 * A ticket lock: building a Turn blocks until the Turns before it are destroyed. The mutex is held
 * just while the counters change, so pendingCount can answer during a running turn.
 */
#include "Mirel/Repository/Coordinator/WorkspaceMutationCoordinatorCallQueue.h"

namespace mirel::repository {

WorkspaceMutationCoordinatorCallQueue::Turn::Turn(WorkspaceMutationCoordinatorCallQueue& queue)
    : queue_(queue) {
    std::unique_lock lock(queue_.mutex_);
    const std::uint64_t ticket = queue_.nextTicket_++;
    queue_.served_.wait(lock, [&] { return queue_.nowServing_ == ticket; });
}

WorkspaceMutationCoordinatorCallQueue::Turn::~Turn() {
    {
        std::lock_guard lock(queue_.mutex_);
        ++queue_.nowServing_;
    }
    // Wakes every waiter, since each waits for its own ticket and a single wake-up could reach the
    // wrong one.
    queue_.served_.notify_all();
}

std::uint64_t WorkspaceMutationCoordinatorCallQueue::pendingCount() const {
    std::lock_guard lock(mutex_);
    return nextTicket_ - nowServing_;
}

}  // namespace mirel::repository
