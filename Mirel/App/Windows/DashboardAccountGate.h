#pragma once

#include "Mirel/Dashboard/Views/DashboardAccountPresenting.h"

namespace mirel::app {

// The sign-in state the application's windows consult before they open a project; the dashboard
// owns the interface.
using DashboardAccountPresentation = dashboard::DashboardAccountPresentation;
using DashboardAccountGate = dashboard::DashboardAccountPresenting;

// The application's gate while the application has no account service (its base address is a
// setting without a built-in value): everyone counts as signed in, every resource counts as
// installed, and no sheet is ever shown, since there is no sign-in sheet to show.
class SignedInAccountGate final : public DashboardAccountGate {
    Q_OBJECT
public:
    using DashboardAccountGate::DashboardAccountGate;

    bool isAuthenticated() const override { return true; }
    std::optional<DashboardAccountPresentation> presentedSheet() const override {
        return std::nullopt;
    }
    void setPresentedSheet(std::optional<DashboardAccountPresentation>) override {}
    void setPresentationAfterLogin(DashboardAccountPresentation) override {}
};

}  // namespace mirel::app
