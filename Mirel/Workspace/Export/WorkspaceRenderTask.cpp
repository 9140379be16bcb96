/*
 * Lets callers wait for a task's end or for the release of its start, and moves stored callbacks
 * out of their members before running them, so a callback can call the task again.
 */
#include "Mirel/Workspace/Export/WorkspaceRenderTask.h"

#include <utility>

namespace mirel::workspace {

void WorkspaceRenderTask::finish() {
    if (finished_) {
        return;
    }
    // Set before the waiters run, so a waiter that calls whenFinished gets its callback run at
    // once.
    finished_ = true;
    std::vector<std::function<void()>> waiters = std::move(waiters_);
    waiters_.clear();
    for (auto& waiter : waiters) {
        waiter();
    }
}

void WorkspaceRenderTask::whenFinished(std::function<void()> waiter) {
    if (finished_) {
        waiter();
        return;
    }
    waiters_.push_back(std::move(waiter));
}

void WorkspaceRenderTask::releaseStart() {
    held_ = false;
    if (std::function<void()> start = std::exchange(start_, nullptr)) {
        start();
    }
}

void WorkspaceRenderTask::whenStartable(std::function<void()> start) {
    if (held_) {
        start_ = std::move(start);
        return;
    }
    start();
}

}  // namespace mirel::workspace
