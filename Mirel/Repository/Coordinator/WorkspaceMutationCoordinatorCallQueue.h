#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace mirel::repository {

// Serialises the calls of one workspace's mutation coordinator in arrival order: a call takes a
// ticket, waits until it is served, and passes the turn on when its `Turn` ends.
class WorkspaceMutationCoordinatorCallQueue {
public:
    class Turn {
    public:
        explicit Turn(WorkspaceMutationCoordinatorCallQueue& queue);
        ~Turn();
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;

    private:
        WorkspaceMutationCoordinatorCallQueue& queue_;
    };

    // Calls that have taken a ticket and are not finished, the running one included.
    std::uint64_t pendingCount() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable served_;
    std::uint64_t nextTicket_ = 0;
    std::uint64_t nowServing_ = 0;
};

}  // namespace mirel::repository
