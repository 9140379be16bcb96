#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>
#include <vector>

namespace mirel::settings {

class DashboardSettingsModel;

// Where a registered section shows on the settings overview.
enum class SettingsSectionPlacement {
    // At the top, above the General group (the account area's profile and sign-in section).
    account,
    // Below Local Files, above About (the signed-in user's Notifications and Help groups).
    notifications,
    // Below About, above the version line (the account actions: delete the account, sign out).
    accountActions,
};

// Sections other areas add to the settings overview. Each factory builds its widget for one
// settings window (none: nothing shown); sections of one placement show in the order they were
// registered. Main thread.
class SettingsSectionRegistry {
public:
    using Factory = std::function<QWidget*(DashboardSettingsModel& model)>;
    using Registration = std::uint64_t;

    static SettingsSectionRegistry& shared();

    Registration registerSection(
        Factory factory, SettingsSectionPlacement placement = SettingsSectionPlacement::account);
    // Forgets one registration (its owner goes away); windows already built keep their widgets.
    void unregisterSection(Registration registration);
    // The factories of one placement, in registration order.
    std::vector<Factory> sections(SettingsSectionPlacement placement) const;
    // Forgets every section (tests).
    void clear() { entries_.clear(); }

private:
    struct Entry {
        Registration registration;
        SettingsSectionPlacement placement;
        Factory factory;
    };
    std::vector<Entry> entries_;
    Registration next_ = 1;
};

}  // namespace mirel::settings
