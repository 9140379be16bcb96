#include "Mirel/Repository/Library/BackgroundTask.h"

#include <pthread.h>

#include <condition_variable>
#include <deque>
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

// The process's workers, never destroyed. A child made by fork has none of its parent's threads
// (and may hold a lock that one of them held), so it starts over with workers of its own; the
// parent's are kept as they are, unused.
WorkerThreads*& workers() {
    static WorkerThreads* current = [] {
        ::pthread_atfork(nullptr, nullptr, [] {
            static std::vector<WorkerThreads*> inherited;
            inherited.push_back(workers());
            workers() = new WorkerThreads;
        });
        return new WorkerThreads;
    }();
    return current;
}

}  // namespace

void runOnWorkerThread(std::function<void()> work) {
    workers()->run(std::move(work));
}

}  // namespace mirel::repository::detail
