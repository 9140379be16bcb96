/*
 * Runs each piece of work on its own thread and keeps the handle in one process-wide list, so
 * callers never join; ended threads are joined at the next start, the rest at process exit.
 */
#include "Mirel/Canvas/Audio/PlaybackThreads.h"

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace mirel::canvas {

namespace {

class PlaybackThreads {
public:
    ~PlaybackThreads() {
        // The list is taken out under the lock, but joined without holding it.
        std::list<Entry> running;
        {
            std::lock_guard lock(mutex_);
            running.swap(threads_);
        }
        for (auto& entry : running) {
            if (entry.thread.joinable()) {
                entry.thread.join();
            }
        }
    }

    void start(std::function<void()> work) {
        std::lock_guard lock(mutex_);
        // Reap the threads that have ended.
        for (auto it = threads_.begin(); it != threads_.end();) {
            // The flag is set after `work` returns, so this join is short. An exception leaving
            // `work` would end the process, as in any std::thread.
            if (*it->finished) {
                it->thread.join();
                it = threads_.erase(it);
            } else {
                ++it;
            }
        }
        auto finished = std::make_shared<std::atomic<bool>>(false);
        threads_.push_back({std::thread([work = std::move(work), finished] {
                                work();
                                finished->store(true);
                            }),
                            finished});
    }

private:
    struct Entry {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> finished;
    };
    std::mutex mutex_;
    std::list<Entry> threads_;
};

PlaybackThreads& threads() {
    static PlaybackThreads instance;
    return instance;
}

}  // namespace

void startPlaybackThread(std::function<void()> work) {
    threads().start(std::move(work));
}

}  // namespace mirel::canvas
