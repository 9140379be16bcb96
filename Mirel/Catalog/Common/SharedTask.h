#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

#include "Mirel/Support/OperationCancelled.h"

namespace mirel::catalog {

// A load shared by every caller that asks while it runs: it runs once on its own thread, never
// fails (T is a success-or-failure record) and keeps its value for later callers.
template <typename T>
class SharedTask {
public:
    // Starts `load` on a thread of its own; the thread is detached and keeps the task's state
    // alive until it finishes, so no caller ever has to wait for it to end.
    static std::shared_ptr<SharedTask> start(std::function<T()> load) {
        auto task = std::shared_ptr<SharedTask>(new SharedTask());
        std::thread([task, load = std::move(load)] {
            T value = load();
            {
                std::lock_guard lock(task->mutex_);
                task->value_.emplace(std::move(value));
            }
            task->finished_.notify_all();
        }).detach();
        return task;
    }

    bool isFinished() const {
        std::lock_guard lock(mutex_);
        return value_.has_value();
    }

private:
    template <typename>
    friend struct CancellationAwareSharedTaskWaiter;
    SharedTask() = default;

    mutable std::mutex mutex_;
    std::condition_variable_any finished_;
    std::optional<T> value_;
};

// Waits for a shared task on behalf of one caller: the wait ends at once when the caller's
// stop token fires (support::OperationCancelled), while the task goes on for everyone else.
template <typename T>
struct CancellationAwareSharedTaskWaiter {
    static T value(SharedTask<T>& task, std::stop_token stop) {
        support::throwIfCancelled(stop);
        std::unique_lock lock(task.mutex_);
        if (!task.finished_.wait(lock, stop, [&] { return task.value_.has_value(); })) {
            throw support::OperationCancelled();
        }
        return *task.value_;
    }
};

}  // namespace mirel::catalog
