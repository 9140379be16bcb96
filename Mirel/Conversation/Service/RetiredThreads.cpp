/*
 * Ends threads in two steps: add only requests the stop and stores the handle, while joinAll or
 * the destructor later does the blocking join.
 */
#include "Mirel/Conversation/Service/RetiredThreads.h"

namespace mirel::conversation {

void retireThread(const std::shared_ptr<std::jthread>& thread) {
    if (!thread || !thread->joinable()) {
        return;
    }
    thread->request_stop();
    if (thread->get_id() == std::this_thread::get_id()) {
        thread->detach();
    } else {
        thread->join();
    }
}

RetiredThreads::~RetiredThreads() {
    joinAll();
}

void RetiredThreads::add(std::shared_ptr<std::jthread> thread) {
    if (!thread) {
        return;
    }
    thread->request_stop();
    std::lock_guard lock(mutex_);
    threads_.push_back(std::move(thread));
}

void RetiredThreads::joinAll() {
    std::vector<std::shared_ptr<std::jthread>> threads;
    {
        // Swapping the list out keeps the joins outside the lock, so a thread still finishing can
        // call add without deadlock.
        std::lock_guard lock(mutex_);
        threads.swap(threads_);
    }
    for (const auto& thread : threads) {
        retireThread(thread);
    }
}

}  // namespace mirel::conversation
