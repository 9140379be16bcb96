#include "Mirel/Repository/Library/BackgroundTask.h"

#include <pthread.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace mirel::repository::detail {

namespace {

// Threads that wait for work and keep running until the process ends. A thread is added whenever
// work arrives and none is idle, so the pool grows to the largest number of tasks that ever ran
// at once (a few per commit) and no task ever queues behind a busy one. Every task is awaited by
// the one who started it, so none is running when the process ends normally; the idle threads
// end with the process.
class WorkerThreads {
public:
    void run(std::function<void()> work) {
        std::unique_lock guard(mutex_);
        queue_.push_back(std::move(work));
        if (queue_.size() > idle_) {
            try {
                std::thread([this] { serve(); }).detach();
            } catch (...) {
                queue_.pop_back();
                throw;
            }
            return;
        }
        guard.unlock();
        available_.notify_one();
    }

private:
    void serve() {
        std::unique_lock guard(mutex_);
        for (;;) {
            ++idle_;
            available_.wait(guard, [this] { return !queue_.empty(); });
            --idle_;
            std::function<void()> work = std::move(queue_.front());
            queue_.pop_front();
            guard.unlock();
            work();
            // What the work captured is released before the thread waits again.
            work = nullptr;
            guard.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable available_;
    std::deque<std::function<void()>> queue_;
    std::size_t idle_ = 0;
};

// The process's one `State`, never destroyed. A child made by fork has none of its parent's
// threads (and may hold a lock that one of them held), so it starts over with a `State` of its
// own; the parent's is kept as it is, unused.
template <typename State>
State*& ofThisProcess() {
    static State* current = [] {
        ::pthread_atfork(nullptr, nullptr, [] {
            static std::vector<State*> inherited;
            inherited.push_back(ofThisProcess<State>());
            ofThisProcess<State>() = new State;
        });
        return new State;
    }();
    return current;
}

WorkerThreads* workers() {
    return ofThisProcess<WorkerThreads>();
}

// The count of detached work not yet ended.
struct DetachedWork {
    std::mutex mutex;
    std::condition_variable ended;
    std::size_t running = 0;
};

DetachedWork* detachedWork() {
    return ofThisProcess<DetachedWork>();
}

}  // namespace

void runOnWorkerThread(std::function<void()> work) {
    workers()->run(std::move(work));
}

}  // namespace mirel::repository::detail

namespace mirel::repository {

void runDetached(std::function<void()> work) noexcept {
    detail::DetachedWork* const state = detail::detachedWork();
    {
        const std::lock_guard guard(state->mutex);
        ++state->running;
    }
    const auto ended = [state] {
        {
            const std::lock_guard guard(state->mutex);
            --state->running;
        }
        state->ended.notify_all();
    };
    try {
        auto shared = std::make_shared<std::function<void()>>(std::move(work));
        try {
            detail::runOnWorkerThread([shared, ended] {
                (*shared)();
                // What the work holds is released before it counts as ended.
                *shared = nullptr;
                ended();
            });
            return;
        } catch (...) {
            (*shared)();
            *shared = nullptr;
        }
    } catch (...) {
        // Nothing could be allocated: the work is left undone.
    }
    ended();
}

void waitForDetachedWork() noexcept {
    detail::DetachedWork* const state = detail::detachedWork();
    std::unique_lock guard(state->mutex);
    state->ended.wait(guard, [state] { return state->running == 0; });
}

}  // namespace mirel::repository
