/*
 * Runs one timer thread per watched project and calls a handler if the deadline passes before the
 * timer is disarmed. arm puts a timer in the table; disarm, takeExpired or a later arm takes it
 * out and hands its thread to retired_, to be joined later. A handler is expected to pass the id
 * it receives to takeExpired, which settles whether the expiry still counts.
 */
#include "Mirel/Conversation/Service/ProjectConversationCancellationWatchdogs.h"

#include <condition_variable>

#include "Mirel/Support/UUID.h"

namespace mirel::conversation {

ProjectConversationCancellationWatchdogs::ProjectConversationCancellationWatchdogs(
    std::chrono::milliseconds deadline)
    : deadline_(deadline) {}

ProjectConversationCancellationWatchdogs::~ProjectConversationCancellationWatchdogs() {
    std::map<std::string, Watchdog> watchdogs;
    {
        std::lock_guard lock(mutex_);
        // Emptying the table first makes a handler that is already running get nothing from
        // takeExpired. The lock is released before joining, because such a handler may be waiting
        // for it.
        watchdogs.swap(watchdogs_);
    }
    for (const auto& [project, watchdog] : watchdogs) {
        retireThread(watchdog.timer);
    }
    retired_.joinAll();
}

void ProjectConversationCancellationWatchdogs::arm(const std::string& projectID,
                                                   const WatchedTurn& turn,
                                                   ExpiryHandler onExpired) {
    std::shared_ptr<std::jthread> replaced;
    {
        std::lock_guard lock(mutex_);
        const auto existing = watchdogs_.find(projectID);
        if (existing != watchdogs_.end()) {
            // Arming again for the same turn keeps the running timer, so repeated interrupts do
            // not push the deadline back.
            if (existing->second.turn.localTurnID == turn.localTurnID &&
                existing->second.turn.runtimeTurnID == turn.runtimeTurnID) {
                return;
            }
            replaced = existing->second.timer;
            watchdogs_.erase(existing);
        }
        Watchdog watchdog;
        watchdog.id = support::makeLowercaseUUIDString();
        watchdog.turn = turn;
        // Started with the lock held: even with a tiny deadline, a handler calling takeExpired
        // waits until the entry is in the table.
        watchdog.timer = std::make_shared<std::jthread>(
            [id = watchdog.id, deadline = deadline_,
             onExpired = std::move(onExpired)](std::stop_token stop) {
                std::mutex sleepMutex;
                std::condition_variable_any sleeper;
                std::unique_lock sleepLock(sleepMutex);
                // The predicate is always false, so a spurious wake-up does not end the wait; only
                // the deadline or a stop request does.
                sleeper.wait_for(sleepLock, stop, deadline, [] { return false; });
                if (!stop.stop_requested()) {
                    onExpired(id);
                }
            });
        watchdogs_[projectID] = std::move(watchdog);
    }
    retired_.add(std::move(replaced));
}

void ProjectConversationCancellationWatchdogs::disarm(
    const std::string& projectID, const std::optional<std::string>& runtimeTurnID) {
    std::shared_ptr<std::jthread> timer;
    {
        std::lock_guard lock(mutex_);
        const auto found = watchdogs_.find(projectID);
        // With a turn ID given, the late end of an earlier turn leaves the timer of the current
        // turn running.
        if (found == watchdogs_.end() ||
            (runtimeTurnID && *runtimeTurnID != found->second.turn.runtimeTurnID)) {
            return;
        }
        timer = found->second.timer;
        watchdogs_.erase(found);
    }
    retired_.add(std::move(timer));
}

std::optional<ProjectConversationCancellationWatchdogs::WatchedTurn>
ProjectConversationCancellationWatchdogs::takeExpired(const std::string& projectID,
                                                      const std::string& watchdogID) {
    std::shared_ptr<std::jthread> timer;
    WatchedTurn turn;
    {
        std::lock_guard lock(mutex_);
        const auto found = watchdogs_.find(projectID);
        // A stop can arrive just after the timer thread has checked for it. If watchdog A was
        // replaced by B in that moment, A's id no longer matches, A's handler gets nothing and B
        // stays armed.
        if (found == watchdogs_.end() || found->second.id != watchdogID) {
            return std::nullopt;
        }
        timer = found->second.timer;
        turn = found->second.turn;
        watchdogs_.erase(found);
    }
    // This may run on the timer's own thread, where destroying the last reference to the jthread
    // would make it join itself, so the reference is handed over instead.
    retired_.add(std::move(timer));
    return turn;
}

bool ProjectConversationCancellationWatchdogs::has(const std::string& projectID) const {
    std::lock_guard lock(mutex_);
    return watchdogs_.count(projectID) != 0;
}

void ProjectConversationCancellationWatchdogs::joinRetired() {
    retired_.joinAll();
}

}  // namespace mirel::conversation
