#pragma once

#include <memory>
#include <utility>

namespace mirel::workspace {

class WorkspaceMutationIntentQueue;

// The commit turn of one open workspace while a caller holds it, handed out by
// WorkspaceMutationIntentQueue. Move-only: the turn goes back to the queue when the value is
// released or destroyed, exactly once; an empty (moved-from, released or refused) value gives
// nothing back, and one that outlives its queue does nothing.
//
// Used on the main thread. Released on another thread, the hand-back is posted to the main thread,
// so a turn kept by work that is dropped on a worker still returns.
class WorkspaceMutationTurn {
public:
    WorkspaceMutationTurn() = default;
    WorkspaceMutationTurn(WorkspaceMutationTurn&& other) noexcept;
    WorkspaceMutationTurn& operator=(WorkspaceMutationTurn&& other) noexcept;
    WorkspaceMutationTurn(const WorkspaceMutationTurn&) = delete;
    WorkspaceMutationTurn& operator=(const WorkspaceMutationTurn&) = delete;
    ~WorkspaceMutationTurn();

    // Whether this value still holds the turn.
    bool isHeld() const { return !queue_.expired(); }
    explicit operator bool() const { return isHeld(); }
    // Gives the turn back now; later calls do nothing.
    void release();

private:
    friend class WorkspaceMutationIntentQueue;
    struct QueueLink {
        WorkspaceMutationIntentQueue* queue;
    };
    explicit WorkspaceMutationTurn(std::weak_ptr<QueueLink> queue) : queue_(std::move(queue)) {}

    std::weak_ptr<QueueLink> queue_;
};

}  // namespace mirel::workspace
