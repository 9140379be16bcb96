#pragma once

#include <functional>
#include <memory>
#include <stop_token>
#include <utility>
#include <vector>

namespace mirel::workspace {

// One asynchronous step chain an editor model runs on the main thread (a save loop, an import, a
// catalog load): its handle is what the model keeps while it runs, compared by identity; it can be
// cancelled, and others may wait for it to end. Main thread only.
class WorkspaceEditorTask {
public:
    static std::shared_ptr<WorkspaceEditorTask> make() {
        return std::make_shared<WorkspaceEditorTask>();
    }

    void cancel() { stop_.request_stop(); }
    bool isCancelled() const { return stop_.stop_requested(); }
    std::stop_token stopToken() const { return stop_.get_token(); }
    bool isFinished() const { return isFinished_; }

    // Runs `then` once the task has finished (at once when it already has).
    void whenFinished(std::function<void()> then) {
        if (isFinished_) {
            then();
            return;
        }
        continuations_.push_back(std::move(then));
    }
    // Ends the task and runs everything waiting for it, in the order it began waiting.
    void finish() {
        if (isFinished_)
            return;
        isFinished_ = true;
        auto continuations = std::move(continuations_);
        continuations_.clear();
        for (auto& continuation : continuations)
            continuation();
    }

private:
    std::stop_source stop_;
    bool isFinished_ = false;
    std::vector<std::function<void()>> continuations_;
};

}  // namespace mirel::workspace
