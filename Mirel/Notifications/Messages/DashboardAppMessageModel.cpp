/*
 * Runs loads and read marks on background workers and applies their outcomes to one in-memory
 * list. synchronize() picks the account and starts its first load; the timer, refreshIfStale() and
 * openMessage() can start further ones. A successful load replaces messages_, then settles a
 * pending opened message, then hands the newly seen unread messages to the system notification
 * coordinator. Every load has its own stop token and generation number, which let a late callback
 * find out that it has been replaced.
 */
#include "Mirel/Notifications/Messages/DashboardAppMessageModel.h"

#include <algorithm>
#include <utility>

#include "Mirel/Account/Service/AccountFailure.h"
#include "Mirel/Notifications/System/MirelSystemNotificationCoordinator.h"
#include "Mirel/Support/FailurePresentation.h"
#include "Mirel/Support/MainThread.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Widgets/Localization.h"

namespace mirel::notifications {

// Picks the largest unit that fits and truncates: 90 seconds is 1 minute, 13 days is 1 week, 400
// days is 1 year. A time less than a second ahead truncates to zero and reads as 0 seconds ago.
// The sign only chooses between the "in." and "ago." keys.
std::string relativeTimeText(std::chrono::system_clock::time_point time,
                             std::chrono::system_clock::time_point now) {
    using namespace std::chrono;
    const std::int64_t seconds = duration_cast<std::chrono::seconds>(now - time).count();
    const bool future = seconds < 0;
    const std::int64_t magnitude = future ? -seconds : seconds;
    struct Unit {
        std::int64_t seconds;
        const char* key;
    };
    // Must stay in descending order, because the first unit that fits ends the search. Months
    // count as 30 days and years as 365, so 364 days gives 12 months.
    static constexpr Unit kUnits[] = {
        {365 * 86400, "year"}, {30 * 86400, "month"}, {7 * 86400, "week"},
        {86400, "day"},        {3600, "hour"},        {60, "minute"},
    };
    std::int64_t count = magnitude;
    std::string unit = "second";
    for (const Unit& each : kUnits) {
        if (magnitude >= each.seconds) {
            count = magnitude / each.seconds;
            unit = each.key;
            break;
        }
    }
    // Days are spelled out, so one of them is singular; the other units are abbreviations.
    const std::string key = std::string("notifications.relative.") + (future ? "in." : "ago.") +
                            unit + (unit == "day" && count == 1 ? ".one" : "");
    return widgets::localized(key, {{"count", count}}).toStdString();
}

// An empty clock falls back to the system clock. A clock passed in governs staleness and the ages
// shown, while the poll timer still runs on real time.
DashboardAppMessageModel::DashboardAppMessageModel(AppMessageUseCases useCases,
                                                   MirelSystemNotificationCoordinator& coordinator,
                                                   Clock now, QObject* parent)
    : QObject(parent),
      useCases_(std::move(useCases)),
      systemNotifications_(coordinator),
      now_(now ? std::move(now) : Clock([] { return std::chrono::system_clock::now(); })) {
    polling_.setInterval(kRefreshInterval);
    // The poll runs exactly once a minute: no timer slack.
    polling_.setTimerType(Qt::PreciseTimer);
    connect(&polling_, &QTimer::timeout, this, [this] {
        if (accountID_ && isStale()) {
            load(false);
        }
    });
}

DashboardAppMessageModel::~DashboardAppMessageModel() {
    loadStop_.request_stop();
    actionStop_.request_stop();
}

// Reads the clock once, so all rows of one call are aged against the same instant.
std::vector<DashboardNotificationItem> DashboardAppMessageModel::items() const {
    const auto now = now_();
    std::vector<DashboardNotificationItem> items;
    items.reserve(messages_.size());
    for (const AppMessage& message : messages_) {
        items.push_back({message.id, DashboardNotificationKind::appMessage, message.title,
                         message.content, message.contentHTML,
                         relativeTimeText(message.createdAt, now), message.isRead});
    }
    return items;
}

int DashboardAppMessageModel::unreadCount() const {
    return static_cast<int>(std::count_if(messages_.begin(), messages_.end(),
                                          [](const AppMessage& m) { return !m.isRead; }));
}

void DashboardAppMessageModel::setPhase(DashboardNotificationPhase phase) {
    if (phase_ != phase) {
        phase_ = phase;
        Q_EMIT changed();
    }
}

void DashboardAppMessageModel::synchronize(const std::optional<std::string>& accountID) {
    systemNotifications_.synchronize(accountID);
    // The same account again loads only when nothing is listed and no load is being shown, which
    // also gives an empty list in the error phase another try.
    if (accountID == accountID_) {
        if (accountID && messages_.empty() && phase_ != DashboardNotificationPhase::loading) {
            load(true);
        }
        return;
    }
    accountID_ = accountID;
    loadStop_.request_stop();
    loadRunning_ = false;
    // Outdates the old account's load: if generation 4 was running, this makes it 5 and load()
    // takes 6, so a late finishLoad(4) cannot clear the new load's running flag.
    ++loadGeneration_;
    actionStop_.request_stop();
    // Without the known ids the next account's first load becomes a new baseline, so its existing
    // unread messages are not announced.
    knownMessageIDs_.reset();
    pendingOpenedMessageID_.reset();
    if (accountID_) {
        load(true);
    } else {
        lastLoadedAt_.reset();
        messages_.clear();
        phase_ = DashboardNotificationPhase::empty;
    }
    updatePolling();
    Q_EMIT changed();
}

bool DashboardAppMessageModel::isStale() const {
    return !lastLoadedAt_ || now_() - *lastLoadedAt_ >= kRefreshInterval;
}

void DashboardAppMessageModel::refreshIfStale() {
    if (accountID_ && isStale()) {
        load(false);
    }
}

void DashboardAppMessageModel::updatePolling() {
    polling_.stop();
    if (accountID_) {
        polling_.start();
    }
}

// A silent load gives way to one already running, while a load that shows progress stops the
// running one and takes its place.
void DashboardAppMessageModel::load(bool showsLoading) {
    if (!accountID_) {
        return;
    }
    if (loadRunning_) {
        if (!showsLoading) {
            return;
        }
        loadStop_.request_stop();
    }
    const std::int64_t generation = ++loadGeneration_;
    const std::string account = *accountID_;
    if (showsLoading) {
        setPhase(DashboardNotificationPhase::loading);
    }
    // A stopped source cannot be rearmed, so each load gets a new one. The replaced worker keeps a
    // token of the old source and still sees its stop.
    loadStop_ = std::stop_source();
    const std::stop_token stop = loadStop_.get_token();
    loadRunning_ = true;
    const LoadAppMessagesUseCase useCase = useCases_.load;
    support::runInBackground(
        this,
        [useCase, stop] {
            return useCase.execute({1, 100, false}, stop);
        },
        [this, generation, account, showsLoading,
         stop](support::Outcome<LoadAppMessagesResult> outcome) {
            if (!outcome.succeeded()) {
                // A failed silent load leaves the list, the phase and lastLoadedAt_ as they were,
                // so stale data stays stale and the next timer tick tries again.
                if (!support::isCancellation<account::AccountFailure>(outcome.failure()) &&
                    !stop.stop_requested() && showsLoading) {
                    setPhase(DashboardNotificationPhase::error);
                }
                finishLoad(generation);
                return;
            }
            if (stop.stop_requested() || accountID_ != account) {
                finishLoad(generation);
                return;
            }
            std::vector<AppMessage> loaded = std::move(outcome.get().messages);
            // Has to run before the move below, which empties loaded.
            const std::vector<AppMessage> fresh = newSystemNotificationMessages(loaded);
            messages_ = std::move(loaded);
            // Set directly rather than through setPhase(), since the list may differ while the
            // phase stays the same; the single signal below covers both.
            phase_ = messages_.empty() ? DashboardNotificationPhase::empty
                                       : DashboardNotificationPhase::loaded;
            lastLoadedAt_ = now_();
            Q_EMIT changed();
            systemNotifications_.notificationContextDidBecomeAvailable();
            markPendingOpenedMessageReadIfAvailable();
            std::vector<ScheduleSystemNotificationRequest> requests;
            for (const AppMessage& message : fresh) {
                requests.push_back({"app-message-" + message.id,
                                    MirelSystemNotificationKind::appMessage, message.title,
                                    message.content,
                                    MirelSystemNotificationDestination::appMessage(message.id)});
            }
            // The load counts as running until its notifications are handed over.
            systemNotifications_.schedule(std::move(requests), stop,
                                          [this, generation] { finishLoad(generation); });
        });
}

// A load that has been replaced carries an older generation and changes nothing here.
void DashboardAppMessageModel::finishLoad(std::int64_t generation) {
    if (loadGeneration_ == generation && loadRunning_) {
        loadRunning_ = false;
        Q_EMIT changed();
    }
}

// Returns the unread messages not seen before and remembers all loaded ids, read or not. With 1
// and 2 known, a load of 2, 3 (unread) and 4 (read) returns only 3 and leaves 1 to 4 known. Ids
// are kept after a message drops off the page, so its return is not announced again.
std::vector<AppMessage> DashboardAppMessageModel::newSystemNotificationMessages(
    const std::vector<AppMessage>& loaded) {
    std::set<std::string> ids;
    for (const AppMessage& message : loaded) {
        ids.insert(message.id);
    }
    if (!knownMessageIDs_) {
        knownMessageIDs_ = std::move(ids);
        return {};
    }
    std::vector<AppMessage> fresh;
    for (const AppMessage& message : loaded) {
        if (!message.isRead && !knownMessageIDs_->contains(message.id)) {
            fresh.push_back(message);
        }
    }
    knownMessageIDs_->merge(ids);
    return fresh;
}

// Remembers the id first, because both paths depend on it: a listed message is marked at once,
// otherwise the callback of a successful load looks for it. If that page lacks it too, the id
// stays pending for later loads until the account changes or another message is opened.
void DashboardAppMessageModel::openMessage(const std::string& messageID) {
    pendingOpenedMessageID_ = messageID;
    const bool listed = std::any_of(messages_.begin(), messages_.end(),
                                    [&](const AppMessage& m) { return m.id == messageID; });
    if (listed) {
        markPendingOpenedMessageReadIfAvailable();
    } else {
        load(true);
    }
}

void DashboardAppMessageModel::markPendingOpenedMessageReadIfAvailable() {
    if (!pendingOpenedMessageID_) {
        return;
    }
    // Copied because reset() below destroys the stored string.
    const std::string id = *pendingOpenedMessageID_;
    const bool listed = std::any_of(messages_.begin(), messages_.end(),
                                    [&](const AppMessage& m) { return m.id == id; });
    if (listed) {
        pendingOpenedMessageID_.reset();
        markRead(id);
    }
}

// Handles one mark at a time and does nothing for unknown or already read messages. The list
// changes only after the service has confirmed, so a failure needs no rollback; it only sets the
// error phase.
void DashboardAppMessageModel::markRead(const std::string& messageID) {
    if (!accountID_ || actionRunning_) {
        return;
    }
    const auto found = std::find_if(messages_.begin(), messages_.end(),
                                    [&](const AppMessage& m) { return m.id == messageID; });
    if (found == messages_.end() || found->isRead) {
        return;
    }
    actionStop_ = std::stop_source();
    const std::stop_token stop = actionStop_.get_token();
    actionRunning_ = true;
    Q_EMIT changed();
    const MarkAppMessageReadUseCase useCase = useCases_.markRead;
    support::runInBackground(
        this, [useCase, messageID, stop] { return useCase.execute({messageID}, stop); },
        [this, messageID, stop](support::Outcome<MarkAppMessageReadResult> outcome) {
            if (outcome.succeeded()) {
                if (!stop.stop_requested()) {
                    setRead(messageID);
                }
            } else if (!support::isCancellation<account::AccountFailure>(outcome.failure()) &&
                       !stop.stop_requested()) {
                setPhase(DashboardNotificationPhase::error);
            }
            // Cleared on every outcome, cancelled ones included. No generation is needed, as
            // actionRunning_ keeps a second mark from starting before this point.
            actionRunning_ = false;
            Q_EMIT changed();
        });
}

// Looks the message up again by id, since a load may have replaced messages_ while the worker ran.
// Success also takes the phase out of error.
void DashboardAppMessageModel::setRead(const std::string& messageID) {
    const auto found = std::find_if(messages_.begin(), messages_.end(),
                                    [&](const AppMessage& m) { return m.id == messageID; });
    if (found == messages_.end()) {
        return;
    }
    found->isRead = true;
    phase_ =
        messages_.empty() ? DashboardNotificationPhase::empty : DashboardNotificationPhase::loaded;
    Q_EMIT changed();
}

}  // namespace mirel::notifications
