#pragma once

#include <QObject>
#include <optional>

namespace mirel::app {

// Which account sheet the dashboard shows: the sign-in sheet, the account sheet, or the sign-in
// sheet on behalf of a project request waiting for it.
enum class DashboardAccountPresentation { login, account, projectAction };

// The sign-in state the dashboard consults before it opens a project: whether someone is signed
// in, and the account sheet it presents. The account model of the web-account work implements
// it; until then the application runs SignedInAccountGate.
//
// Main thread only. Signals fire only on changes.
class DashboardAccountGate : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool isAuthenticated() const = 0;
    virtual std::optional<DashboardAccountPresentation> presentedSheet() const = 0;
    // Presents a sheet (login presents the sign-in sheet) or, with none, dismisses it.
    virtual void setPresentedSheet(std::optional<DashboardAccountPresentation> sheet) = 0;
    // What follows a successful sign-in.
    virtual void setPresentationAfterLogin(DashboardAccountPresentation presentation) = 0;

Q_SIGNALS:
    void authenticationChanged();
    void presentedSheetChanged();
};

// The application's gate while the application has no account service (its base address is a
// setting without a built-in value): everyone counts as signed in and no sheet is ever shown,
// since there is no sign-in sheet to show.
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
