#pragma once

#include <QObject>
#include <exception>
#include <functional>
#include <optional>
#include <string>

#include "Mirel/Scene/Library/ResourceAccessKind.h"

namespace mirel::dashboard {

// Which account sheet the dashboard shows: the sign-in sheet, the account sheet, or the sign-in
// sheet on behalf of a project action waiting for it.
enum class DashboardAccountPresentation { login, account, projectAction };

// What the dashboard needs of the account: whether someone is signed in, the account sheet it
// presents, and the on-demand installation of a downloadable resource before a creation sheet
// opens. The account model implements it; until it exists the application runs a gate for which
// everyone is signed in and every resource is already installed.
//
// Main thread only. Signals fire only on changes.
class DashboardAccountPresenting : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool isAuthenticated() const = 0;
    virtual std::optional<DashboardAccountPresentation> presentedSheet() const = 0;
    // Presents a sheet (login presents the sign-in sheet) or, with none, dismisses it.
    virtual void setPresentedSheet(std::optional<DashboardAccountPresentation> sheet) = 0;
    // What follows a successful sign-in.
    virtual void setPresentationAfterLogin(DashboardAccountPresentation presentation) = 0;

    // The name the sidebar shows for the signed-in user; empty when unknown.
    virtual std::string displayName() const { return {}; }
    // Whether a download of the resource is under way (a second selection is then ignored).
    virtual bool isInstallingResource(const std::string& /*resourceCode*/) const { return false; }
    // Makes a downloadable resource available, then calls `done` on the main thread with nothing
    // or the failure (a ProjectOperationFailure, the account's failure or a cancellation).
    virtual void installResource(const std::string& /*resourceCode*/, scene::ResourceAccessKind,
                                 scene::ResourceAccessOperation,
                                 std::function<void(std::exception_ptr)> done) {
        done(nullptr);
    }

Q_SIGNALS:
    void authenticationChanged();
    void presentedSheetChanged();
};

}  // namespace mirel::dashboard
