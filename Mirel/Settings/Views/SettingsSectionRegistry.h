#pragma once

#include <QWidget>
#include <functional>
#include <vector>

namespace mirel::settings {

class DashboardSettingsModel;

// Sections other areas add to the settings overview (the account area's profile and sign-in
// section first of all). Each factory builds its widget for one settings window; sections show
// in the order they were registered, above the General group. Main thread.
class SettingsSectionRegistry {
public:
    using Factory = std::function<QWidget*(DashboardSettingsModel& model)>;

    static SettingsSectionRegistry& shared();

    void registerSection(Factory factory);
    const std::vector<Factory>& sections() const { return factories_; }
    // Forgets every section (tests).
    void clear() { factories_.clear(); }

private:
    std::vector<Factory> factories_;
};

}  // namespace mirel::settings
