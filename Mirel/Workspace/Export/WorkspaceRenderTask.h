#pragma once

#include <functional>
#include <memory>
#include <stop_token>
#include <vector>

namespace mirel::workspace {

// One asynchronous run of export work that runs as a chain of main-thread steps around
// blocking calls on worker threads: it can be cancelled (cooperatively: each step checks), and
// others can wait for its end. Shared by the render model and the panels; compared by identity.
// Main thread only, apart from the stop token, which blocking calls read on their thread.
class WorkspaceRenderTask {
public:
    std::stop_token stopToken() const { return stop_.get_token(); }
    void cancel() { stop_.request_stop(); }
    bool isCancelled() const { return stop_.stop_requested(); }
    bool isFinished() const { return finished_; }

    // Marks the end and runs the waiters once, in the order they were added.
    void finish();
    // Runs `waiter` when the task ends (at once when it has ended).
    void whenFinished(std::function<void()> waiter);

    // Holds the task's first background step until `releaseStart`, for a caller that must be
    // done with something first (a first paint) before the task competes for the cores.
    void holdStart() { held_ = true; }
    void releaseStart();
    // Runs `start` at once, or on `releaseStart` while the start is held.
    void whenStartable(std::function<void()> start);

private:
    std::stop_source stop_;
    bool finished_ = false;
    bool held_ = false;
    std::function<void()> start_;
    std::vector<std::function<void()>> waiters_;
};

using WorkspaceRenderTaskHandle = std::shared_ptr<WorkspaceRenderTask>;

}  // namespace mirel::workspace
