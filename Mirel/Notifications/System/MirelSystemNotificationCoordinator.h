#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "Mirel/Notifications/System/SystemNotificationUseCases.h"

namespace mirel::notifications {

// The one object through which the application posts desktop notifications and the interface
// reads or asks for the notification permission. It keeps a copy of the permission (read again
// when the application becomes active, when an account is set before the first read and when a
// post shows it may be stale) and decides when the notification primer is on screen: signed in,
// the account's notification content loaded, no outcome stored, not answered in this run, no
// request running and the permission undecided. A notification that cannot be posted is dropped.
//
// Main thread only; the use cases run on worker threads. At most one permission task (read or
// request) and one primer task (load or save) run at a time. `changed` follows every change of
// what it publishes.
class MirelSystemNotificationCoordinator final : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<SystemNotificationTime()>;

    MirelSystemNotificationCoordinator(SystemNotificationUseCases notificationUseCases,
                                       SystemNotificationPrimerUseCases primerUseCases,
                                       Clock now = {}, QObject* parent = nullptr);
    ~MirelSystemNotificationCoordinator() override;

    // Posts one notification; `done` gets true when it was handed to the desktop. A stop
    // requested before the post drops it.
    void schedule(const ScheduleSystemNotificationRequest& request,
                  std::function<void(bool)> done = {}, std::stop_token stop = {});
    // The same from any thread, blocking on the desktop: true when posted. The outcome reaches
    // the coordinator's state later on the main thread. The coordinator must outlive the call.
    bool scheduleAndWait(const ScheduleSystemNotificationRequest& request, std::stop_token stop);
    // Posts a list one after the other, in order, until `stop` is requested; then `done`.
    void schedule(std::vector<ScheduleSystemNotificationRequest> requests, std::stop_token stop,
                  std::function<void()> done);

    void synchronize(const std::optional<std::string>& accountID);
    void notificationContextDidBecomeAvailable();
    void applicationDidBecomeActive();
    void requestAuthorization();
    void completePrimer(SystemNotificationPrimerChoice choice);

    const std::optional<SystemNotificationAuthorization>& authorization() const {
        return authorization_;
    }
    bool isRequestingAuthorization() const { return isRequestingAuthorization_; }
    const std::optional<std::string>& failureMessage() const { return failureMessage_; }
    bool presentsPrimer() const { return presentsPrimer_; }
    void setPresentsPrimer(bool presents);

    // For the views and tests.
    const std::optional<std::string>& accountID() const { return accountID_; }
    const std::optional<SystemNotificationPrimerCompletion>& primerCompletion() const {
        return primerCompletion_;
    }
    bool isReadingOrRequestingAuthorization() const { return authorizationTaskRunning_; }
    bool isPrimerTaskRunning() const { return primerTaskRunning_; }

Q_SIGNALS:
    void changed();

private:
    // Applies a post's outcome (none: posted); true when posted.
    bool applyScheduleOutcome(const std::exception_ptr& failure);
    void refreshAuthorization();
    void loadPrimerCompletionIfNeeded();
    void evaluatePrimerPresentation();
    void scheduleNext(std::shared_ptr<std::vector<ScheduleSystemNotificationRequest>> requests,
                      std::size_t index, std::stop_token stop, std::function<void()> done);
    template <typename T>
    void assign(T& field, T value);

    SystemNotificationUseCases notificationUseCases_;
    SystemNotificationPrimerUseCases primerUseCases_;
    Clock now_;
    bool authorizationTaskRunning_ = false;
    bool primerTaskRunning_ = false;
    std::optional<std::string> accountID_;
    bool didLoadNotificationContext_ = false;
    bool didLoadPrimerCompletion_ = false;
    std::optional<SystemNotificationPrimerCompletion> primerCompletion_;
    bool completedPrimerThisProcess_ = false;
    std::optional<SystemNotificationAuthorization> authorization_;
    bool isRequestingAuthorization_ = false;
    std::optional<std::string> failureMessage_;
    bool presentsPrimer_ = false;
};

}  // namespace mirel::notifications
