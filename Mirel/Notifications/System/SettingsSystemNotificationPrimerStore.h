#pragma once

#include <QString>
#include <mutex>

#include "Mirel/Notifications/System/SystemNotificationUseCases.h"

namespace mirel::notifications {

// The primer's outcome in the user's settings file: the JSON of the completion as a byte value
// under "app.mirel.system-notification-primer.v1". A record an older version kept under
// "app.mirel.app-message.system-notification-primer.v1" is adopted (copied, left in place) when
// the current key holds none. One record per desktop user; the first outcome stored wins.
// Calls are serialised and may run on any thread.
class SettingsSystemNotificationPrimerStore final : public SystemNotificationPrimerStoring {
public:
    static constexpr const char* kKey = "app.mirel.system-notification-primer.v1";
    static constexpr const char* kLegacyKey = "app.mirel.app-message.system-notification-primer.v1";

    // `settingsFile`: an INI file (the application's per-user settings file in the application).
    explicit SettingsSystemNotificationPrimerStore(QString settingsFile);

    // Throws scene::JSONDecodingFailure for a stored record that does not decode.
    std::optional<SystemNotificationPrimerCompletion> inspectCompletion() override;
    CompleteSystemNotificationPrimerResult complete(
        const SystemNotificationPrimerCompletion& completion) override;

private:
    std::optional<SystemNotificationPrimerCompletion> readLocked();

    const QString settingsFile_;
    std::mutex mutex_;
};

}  // namespace mirel::notifications
