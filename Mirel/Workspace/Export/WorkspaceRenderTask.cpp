#include "Mirel/Workspace/Export/WorkspaceRenderTask.h"

namespace mirel::workspace {

void WorkspaceRenderTask::finish() {
    if (finished_) {
        return;
    }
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

}  // namespace mirel::workspace
