/*
 * Queued threads are joined one at a time, in the order they came, by a single background thread.
 * `adopt` starts that thread when none is held, and `joinAll` tells it to drain the queue and
 * waits for it. One mutex guards the queue, the stop flag and the thread handle.
 */
#include "Mirel/Support/ThreadReaper.h"

#include <condition_variable>
#include <deque>
#include <mutex>

namespace mirel::support::ThreadReaper {

namespace {

class Reaper {
public:
    ~Reaper() { joinAll(); }

    void adopt(std::thread thread) {
        std::lock_guard lock(mutex_);
        waiting_.push_back(std::move(thread));
        if (!reaper_.joinable()) {
            reaper_ = std::thread([this] { run(); });
        }
        changed_.notify_all();
    }

    void joinAll() {
        std::thread reaper;
        {
            std::unique_lock lock(mutex_);
            stopping_ = true;
            changed_.notify_all();
            // Moved out so that the join below runs without the mutex, which `run` needs to take
            // the remaining threads.
            reaper = std::move(reaper_);
        }
        if (reaper.joinable()) {
            reaper.join();  // it joins every thread handed over before it ends
        }
        std::lock_guard lock(mutex_);
        stopping_ = false;
    }

private:
    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
            // Tests the queue, not the flag, so a stop request still drains what is waiting.
            if (waiting_.empty()) {
                return;  // stopping with nothing left
            }
            std::thread next = std::move(waiting_.front());
            waiting_.pop_front();
            // Joining can take long; `adopt` must not block on it.
            lock.unlock();
            next.join();
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::thread> waiting_;
    std::thread reaper_;
    bool stopping_ = false;
};

Reaper& reaper() {
    static Reaper shared;
    return shared;
}

}  // namespace

void adopt(std::thread thread) {
    if (thread.joinable()) {
        reaper().adopt(std::move(thread));
    }
}

void joinAll() {
    reaper().joinAll();
}

}  // namespace mirel::support::ThreadReaper
