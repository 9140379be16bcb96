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
//
// The task owns its thread and joins it when the last holder lets go, so no load outlives the
// catalog that started it (nor `main`: a decoder still running during the runtime's shutdown
// corrupts its state). A caller that stops waiting does not end the load; the catalog holding the
// task waits for it when it is destroyed.
template <typename T>
class SharedTask {
public:
    // Starts `load` on a thread of its own.
    static std::shared_ptr<SharedTask> start(std::function<T()> load) {
        auto task = std::shared_ptr<SharedTask>(new SharedTask());
        SharedTask* state = task.get();
        task->thread_ = std::thread([state, load = std::move(load)] {
            T value = load();
            {
                std::lock_guard lock(state->mutex_);
                state->value_.emplace(std::move(value));
            }
            state->finished_.notify_all();
        });
        return task;
    }

    ~SharedTask() {
        if (thread_.joinable()) {
            thread_.join();
        }
    }

    SharedTask(const SharedTask&) = delete;
    SharedTask& operator=(const SharedTask&) = delete;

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
    std::thread thread_;  // last member: joined before the state it writes goes away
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
