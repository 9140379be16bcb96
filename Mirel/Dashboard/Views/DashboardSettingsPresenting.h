#pragma once

#include <string>

namespace mirel::dashboard {

// Opens the settings window; the settings work implements it and the composition root wires it.
// `tab` is one of "overview", "profile", "preferences", "shortcuts", "localFiles",
// "notifications".
class DashboardSettingsPresenting {
public:
    virtual ~DashboardSettingsPresenting() = default;
    virtual void openSettings(const std::string& tab) = 0;
};

}  // namespace mirel::dashboard
