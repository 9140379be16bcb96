#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "Mirel/Notifications/Messages/AppMessageUseCases.h"

namespace mirel::notifications {

class MirelSystemNotificationCoordinator;

enum class DashboardNotificationPhase { loading, loaded, empty, error };
enum class DashboardNotificationKind { appMessage };

// One row of the notification list.
struct DashboardNotificationItem {
    std::string id;
    DashboardNotificationKind kind = DashboardNotificationKind::appMessage;
    std::string title;
    std::string message;
    std::optional<std::string> html;
    std::string relativeTime;
    bool isRead = false;

    friend bool operator==(const DashboardNotificationItem&,
                           const DashboardNotificationItem&) = default;
};

// A creation time relative to `now` in short units ("5 min. ago" / "5分钟前"), in the interface
// language.
std::string relativeTimeText(std::chrono::system_clock::time_point time,
                             std::chrono::system_clock::time_point now);

// The signed-in account's in-app messages for the dashboard: the first page (100 messages) in
// memory, its rows and unread count, a reload every 60 seconds while signed in (and when the
// application becomes active) unless a load succeeded within the last 60 seconds, marking
// messages read on the service, opening a message clicked in a desktop notification, and one
// "app_message" notification for every unread message that appears after the account's first
// load in this run (the first load is the baseline and announces nothing).
//
// Main thread only; the web calls run on worker threads and a superseded or cancelled load
// neither applies its result nor clears its successor. `changed` follows every change.
class DashboardAppMessageModel final : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    DashboardAppMessageModel(AppMessageUseCases useCases,
                             MirelSystemNotificationCoordinator& systemNotifications,
                             Clock now = {}, QObject* parent = nullptr);
    ~DashboardAppMessageModel() override;

    DashboardNotificationPhase phase() const { return phase_; }
    const std::vector<AppMessage>& messages() const { return messages_; }
    std::vector<DashboardNotificationItem> items() const;
    int unreadCount() const;
    MirelSystemNotificationCoordinator& systemNotifications() const { return systemNotifications_; }

    void synchronize(const std::optional<std::string>& accountID);
    void openMessage(const std::string& messageID);
    void markRead(const std::string& messageID);
    void load(bool showsLoading);
    void refreshIfStale();

    // For tests and the dashboard.
    bool isLoading() const { return loadRunning_; }
    bool isMarkingRead() const { return actionRunning_; }
    bool isPolling() const { return polling_.isActive(); }
    const std::optional<std::string>& pendingOpenedMessageID() const {
        return pendingOpenedMessageID_;
    }
    static constexpr std::chrono::seconds kRefreshInterval{60};

Q_SIGNALS:
    void changed();

private:
    void updatePolling();
    bool isStale() const;
    std::vector<AppMessage> newSystemNotificationMessages(const std::vector<AppMessage>& loaded);
    void markPendingOpenedMessageReadIfAvailable();
    void setRead(const std::string& messageID);
    void setPhase(DashboardNotificationPhase phase);
    void finishLoad(std::int64_t generation);

    const AppMessageUseCases useCases_;
    MirelSystemNotificationCoordinator& systemNotifications_;
    const Clock now_;
    bool loadRunning_ = false;
    std::stop_source loadStop_;
    bool actionRunning_ = false;
    std::stop_source actionStop_;
    QTimer polling_;
    std::int64_t loadGeneration_ = 0;
    std::optional<std::string> accountID_;
    std::optional<std::chrono::system_clock::time_point> lastLoadedAt_;
    std::optional<std::set<std::string>> knownMessageIDs_;
    std::optional<std::string> pendingOpenedMessageID_;
    DashboardNotificationPhase phase_ = DashboardNotificationPhase::empty;
    std::vector<AppMessage> messages_;
};

}  // namespace mirel::notifications
