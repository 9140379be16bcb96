#pragma once

#include <functional>
#include <future>
#include <memory>
#include <utility>

namespace mirel::repository {

namespace detail {

// Runs `work` on one of the process's reusable worker threads: an idle one, or a new one when all
// are busy, so that work waiting for other background work never waits for a free thread. Worker
// threads stay for the life of the process, which spares a commit the cost of starting and ending
// threads. Throws std::system_error when no thread can be started.
void runOnWorkerThread(std::function<void()> work);

}  // namespace detail

// Runs `work` on a worker thread with no one waiting for it: for work whose end nothing depends
// on, such as freeing the space of a file already taken out of use. Runs it on this thread when no
// worker can be started. `work` must not throw.
void runDetached(std::function<void()> work) noexcept;
// Waits until every work handed to runDetached before the call has ended (for a caller that needs
// the disk quiet or a folder as the work leaves it).
void waitForDetachedWork() noexcept;

// Work running on a worker thread and its result. Unlike a bare future, destroying the task (or
// assigning another one to it) waits for the work to end, so the work may use the caller's locals
// declared before the task, also when the caller leaves by an exception.
template <typename Result>
class BackgroundTask {
public:
    BackgroundTask() = default;

    template <typename Work>
    explicit BackgroundTask(Work work) {
        auto task = std::make_shared<std::packaged_task<Result()>>(std::move(work));
        std::future<Result> future = task->get_future();
        detail::runOnWorkerThread([task] { (*task)(); });
        future_ = std::move(future);
    }

    ~BackgroundTask() { wait(); }
    BackgroundTask(BackgroundTask&& other) noexcept = default;
    BackgroundTask& operator=(BackgroundTask&& other) noexcept {
        if (this != &other) {
            wait();
            future_ = std::move(other.future_);
        }
        return *this;
    }
    BackgroundTask(const BackgroundTask&) = delete;
    BackgroundTask& operator=(const BackgroundTask&) = delete;

    // Whether the task holds work whose result has not been taken.
    bool valid() const { return future_.valid(); }
    void wait() const noexcept {
        if (future_.valid()) {
            future_.wait();
        }
    }
    // The result, or the work's exception. Once only.
    Result get() { return future_.get(); }

private:
    std::future<Result> future_;
};

}  // namespace mirel::repository
