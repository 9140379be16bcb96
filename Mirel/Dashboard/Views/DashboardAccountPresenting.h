#pragma once

#include <QImage>
#include <QObject>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>

#include "Mirel/Scene/Library/ResourceAccessKind.h"

namespace mirel::dashboard {

// A running download of a resource, as the account model publishes it per resource code.
struct ResourceInstallationProgress {
    std::string resourceCode;
    std::int64_t receivedByteCount = 0;
    std::int64_t totalByteCount = 0;

    friend bool operator==(const ResourceInstallationProgress&,
                           const ResourceInstallationProgress&) = default;
};

// Which account sheet the dashboard shows: the sign-in sheet, the account sheet, or the sign-in
// sheet on behalf of a project action waiting for it.
enum class DashboardAccountPresentation { login, account, projectAction };

// What the dashboard needs of the account: whether someone is signed in, the account sheet it
// presents, and the on-demand installation of a downloadable resource before a creation sheet
// opens. The application implements it over its account model.
//
// Main thread only. Signals fire only on changes.
class DashboardAccountPresenting : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool isAuthenticated() const = 0;
    // Whether project actions wait for a sign-in. False in a build without an account service,
    // where nobody can sign in and local work must never wait for it.
    virtual bool requiresSignInForProjectActions() const { return true; }
    // Project actions may run now: someone is signed in, or no sign-in is needed.
    bool allowsProjectActions() const {
        return isAuthenticated() || !requiresSignInForProjectActions();
    }
    virtual std::optional<DashboardAccountPresentation> presentedSheet() const = 0;
    // Presents a sheet (login presents the sign-in sheet) or, with none, dismisses it.
    virtual void setPresentedSheet(std::optional<DashboardAccountPresentation> sheet) = 0;
    // What follows a successful sign-in.
    virtual void setPresentationAfterLogin(DashboardAccountPresentation presentation) = 0;

    // Signed in with the stored session while the account service cannot be reached.
    virtual bool isOffline() const { return false; }
    // The name the sidebar shows for the signed-in user; empty when unknown.
    virtual std::string displayName() const { return {}; }
    // The name the avatar's initial is taken from (the account's resolved display name); empty
    // when nobody is signed in.
    virtual std::string avatarName() const { return displayName(); }
    // The signed-in user's avatar picture; none draws the initial.
    virtual std::optional<QImage> avatarImage() const { return std::nullopt; }
    // Unread in-app messages (the bell's badge) and unread support replies.
    virtual int unreadMessageCount() const { return 0; }
    // Signs the user out (the sidebar's context menu).
    virtual void logout() {}
    // Whether the account service ended the signed-in session during the run (it refused the
    // session it had accepted) and the person has not yet been told; acknowledged once told.
    virtual bool sessionEndedByService() const { return false; }
    virtual void acknowledgeSessionEnded() {}

    // The install state of a downloadable resource for its card: installed, the package's
    // download size, and the running download. Defaults: everything is installed.
    virtual bool isResourceInstalled(const std::string& /*resourceCode*/,
                                     scene::ResourceAccessKind) const {
        return true;
    }
    virtual std::optional<std::int64_t> downloadByteCount(const std::string& /*resourceCode*/,
                                                          scene::ResourceAccessKind) const {
        return std::nullopt;
    }
    virtual std::optional<ResourceInstallationProgress> installationProgress(
        const std::string& /*resourceCode*/) const {
        return std::nullopt;
    }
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
    // The resource catalog, an install state or a download's progress changed.
    void resourcesChanged();
    // The avatar picture or the unread counts changed.
    void profileChanged();
    void sessionEndedByServiceChanged();
};

}  // namespace mirel::dashboard
