/*
 * In-memory replacements for the notification service and the primer store, with public fields
 * that set the outcome and counters that record the calls. One mutex in each object guards its
 * methods, since production code may call them from worker threads while the test thread looks on.
 * Tests can hold the service's gate to freeze a permission call halfway, change things, then
 * release it.
 */
#pragma once

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "Mirel/Notifications/System/SystemNotificationUseCases.h"

namespace mirel::notifications::testing {

// A notification service whose permission, failures and timing the test sets. A held gate makes
// permission reads and requests wait until released.
class FakeSystemNotificationService final : public SystemNotificationServicing {
public:
    SystemNotificationAuthorization inspectAuthorization() override {
        std::unique_lock lock(mutex_);
        // Counted before the wait, so a test can see that a read has begun while the gate still
        // holds it.
        ++inspections;
        // Waiting gives up the mutex, which lets hold(), release() and setAuthorization() run
        // meanwhile. The value returned is the one in force after the release, not at the call.
        opened_.wait(lock, [this] { return !held_; });
        return authorization;
    }
    SystemNotificationAuthorization requestAuthorization() override {
        std::unique_lock lock(mutex_);
        ++requests;
        opened_.wait(lock, [this] { return !held_; });
        // A refused request is still counted and leaves the permission as it was; a granted one
        // changes what later inspections return.
        if (requestError) {
            throw std::runtime_error("request refused");
        }
        authorization = answerToRequest;
        return authorization;
    }
    // Posting ignores the gate and does not filter duplicates: the same id scheduled twice is
    // recorded twice. A failing post is not recorded.
    std::string schedule(const ScheduleSystemNotificationRequest& request) override {
        const std::lock_guard lock(mutex_);
        if (scheduleError) {
            throw std::runtime_error("desktop refused");
        }
        posted.push_back(request);
        return "mirel.system." + request.notificationID;
    }

    void hold() {
        const std::lock_guard lock(mutex_);
        held_ = true;
    }
    void release() {
        {
            const std::lock_guard lock(mutex_);
            held_ = false;
        }
        // Notified after the lock is dropped, so woken threads do not run straight into a held
        // mutex.
        opened_.notify_all();
    }
    int inspectionCount() {
        const std::lock_guard lock(mutex_);
        return inspections;
    }
    // Returns a copy, which stays valid while other threads go on posting.
    std::vector<ScheduleSystemNotificationRequest> postedRequests() {
        const std::lock_guard lock(mutex_);
        return posted;
    }
    void setAuthorization(SystemNotificationAuthorizationStatus status) {
        const std::lock_guard lock(mutex_);
        authorization = {status, true, true};
    }

    // Direct access to these fields takes no lock, so set them before other threads use the object
    // and read them through the locked methods afterwards.
    SystemNotificationAuthorization authorization{
        SystemNotificationAuthorizationStatus::notDetermined, false, false};
    SystemNotificationAuthorization answerToRequest{
        SystemNotificationAuthorizationStatus::authorized, true, true};
    bool requestError = false;
    bool scheduleError = false;
    int inspections = 0;
    int requests = 0;
    std::vector<ScheduleSystemNotificationRequest> posted;

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool held_ = false;
};

// A primer store in memory; `failReads` makes every read throw.
class FakePrimerStore final : public SystemNotificationPrimerStoring {
public:
    std::optional<SystemNotificationPrimerCompletion> inspectCompletion() override {
        const std::lock_guard lock(mutex_);
        if (failReads) {
            throw std::runtime_error("unreadable");
        }
        return stored;
    }
    CompleteSystemNotificationPrimerResult complete(
        const SystemNotificationPrimerCompletion& completion) override {
        const std::lock_guard lock(mutex_);
        ++completions;
        // The first completion wins. A later one gets the stored value back with false and is not
        // saved, though the counter still rises.
        if (stored) {
            return {*stored, false};
        }
        stored = completion;
        return {completion, true};
    }
    // Ignores failReads, so a test can look at the stored value even while inspectCompletion()
    // throws.
    std::optional<SystemNotificationPrimerCompletion> storedCompletion() {
        const std::lock_guard lock(mutex_);
        return stored;
    }

    std::optional<SystemNotificationPrimerCompletion> stored;
    bool failReads = false;
    int completions = 0;

private:
    std::mutex mutex_;
};

}  // namespace mirel::notifications::testing
