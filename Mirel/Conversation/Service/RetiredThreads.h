#pragma once

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace mirel::conversation {

// Asks `thread` to stop and joins it, or lets it go when it is the calling thread (a part may be
// torn down from one of its own threads).
void retireThread(const std::shared_ptr<std::jthread>& thread);

// Threads whose work ended or was abandoned, kept until someone can join them: a thread cannot
// join itself, and a part must not join while holding its lock. Thread-safe; its lock is a leaf
// (nothing is called while it is held).
class RetiredThreads {
public:
    RetiredThreads() = default;
    RetiredThreads(const RetiredThreads&) = delete;
    RetiredThreads& operator=(const RetiredThreads&) = delete;
    ~RetiredThreads();

    // Asks `thread` to stop and keeps it for joinAll.
    void add(std::shared_ptr<std::jthread> thread);
    // Joins (or lets go) every thread kept so far, outside the lock.
    void joinAll();

private:
    std::mutex mutex_;
    std::vector<std::shared_ptr<std::jthread>> threads_;
};

}  // namespace mirel::conversation
