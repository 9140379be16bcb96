#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "Mirel/Conversation/Service/RetiredThreads.h"

namespace mirel::conversation {

// At most one timer per project, armed when the runtime accepts an interrupt: if the turn has not
// ended when the deadline passes, the expiry handler closes the session.
//
// Called from caller threads (arm, after an accepted interrupt; disarm, when a session closes),
// event pump threads (disarm, on a turn's end) and the timer threads (take, on expiry). Its lock
// guards the timer table alone: the expiry handler runs on the timer thread with no lock held,
// and timers are joined only by joinRetired and the destructor, outside the lock. No other part's
// lock is taken while it is held.
class ProjectConversationCancellationWatchdogs {
public:
    struct WatchedTurn {
        std::string localTurnID;
        std::string runtimeThreadID;
        std::string runtimeTurnID;
    };
    // Told, on the timer thread, the id of the watchdog whose deadline passed.
    using ExpiryHandler = std::function<void(const std::string& watchdogID)>;

    explicit ProjectConversationCancellationWatchdogs(std::chrono::milliseconds deadline);
    ProjectConversationCancellationWatchdogs(const ProjectConversationCancellationWatchdogs&) =
        delete;
    ProjectConversationCancellationWatchdogs& operator=(
        const ProjectConversationCancellationWatchdogs&) = delete;
    // Stops and joins every timer.
    ~ProjectConversationCancellationWatchdogs();

    // Arms a watchdog for the turn unless one watches it already; one watching another turn of
    // the project is replaced. The handler must hold what it uses.
    void arm(const std::string& projectID, const WatchedTurn& turn, ExpiryHandler onExpired);
    // Disarms the project's watchdog (only the one watching `runtimeTurnID`, when given).
    void disarm(const std::string& projectID, const std::optional<std::string>& runtimeTurnID);
    // The turn the expired watchdog watched, which is disarmed; nothing when that watchdog was
    // disarmed or replaced meanwhile.
    std::optional<WatchedTurn> takeExpired(const std::string& projectID,
                                           const std::string& watchdogID);
    bool has(const std::string& projectID) const;
    // Joins the timers that were disarmed or replaced.
    void joinRetired();

private:
    struct Watchdog {
        std::string id;
        WatchedTurn turn;
        std::shared_ptr<std::jthread> timer;
    };

    const std::chrono::milliseconds deadline_;
    mutable std::mutex mutex_;
    std::map<std::string, Watchdog> watchdogs_;
    RetiredThreads retired_;
};

}  // namespace mirel::conversation
