#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "Mirel/App/Windows/DashboardAccountGate.h"

namespace mirel::account {
class DashboardAccountModel;
}
namespace mirel::downloads {
class InstallationResourceAccessController;
}

namespace mirel::app {

// The dashboard's account interface over the application's one account model: the sign-in
// state, the presented account sheet, the sidebar's name and avatar, sign-out, and the
// downloadable resources through the model's installations and the resource access controller.
//
// Whether project actions wait for a sign-in is decided when the application is composed: a build
// without an account service address has nobody to sign in with, so creating, opening and
// importing projects go straight through while the sidebar still shows the signed-out state.
// A resource the served catalog does not list (a shipped device or template, or any resource
// without a service) counts as installed.
//
// Main thread only. Each signal fires only when what it stands for changed.
class DashboardAccountModelAdapter final : public DashboardAccountGate {
    Q_OBJECT
public:
    struct Configuration {
        // Whether the build reaches an account service.
        bool serviceConfigured = false;
        // The resource access controller; none without a service.
        std::shared_ptr<downloads::InstallationResourceAccessController> resourceAccess;
    };

    DashboardAccountModelAdapter(account::DashboardAccountModel& model, Configuration configuration,
                                 QObject* parent = nullptr);
    ~DashboardAccountModelAdapter() override;

    account::DashboardAccountModel& model() const { return model_; }
    bool isServiceConfigured() const { return configuration_.serviceConfigured; }

    bool isAuthenticated() const override;
    bool isOffline() const override;
    bool requiresSignInForProjectActions() const override;
    std::optional<DashboardAccountPresentation> presentedSheet() const override;
    // None while signed out abandons the sign-in (as closing the login sheet does).
    void setPresentedSheet(std::optional<DashboardAccountPresentation> sheet) override;
    void setPresentationAfterLogin(DashboardAccountPresentation presentation) override;

    // The trimmed display name, else the trimmed account number; empty for a guest.
    std::string displayName() const override;
    std::string avatarName() const override;
    // The bell's badge: the inbox's unread messages, told by `source`; changes are announced by
    // calling unreadMessageCountChanged.
    int unreadMessageCount() const override;
    void setUnreadMessageCountSource(std::function<int()> source);
    void unreadMessageCountChanged();
    std::optional<QImage> avatarImage() const override;
    void logout() override;
    bool sessionEndedByService() const override;
    void acknowledgeSessionEnded() override;

    bool isResourceInstalled(const std::string& resourceCode,
                             scene::ResourceAccessKind kind) const override;
    std::optional<std::int64_t> downloadByteCount(const std::string& resourceCode,
                                                  scene::ResourceAccessKind kind) const override;
    std::optional<dashboard::ResourceInstallationProgress> installationProgress(
        const std::string& resourceCode) const override;
    bool isInstallingResource(const std::string& resourceCode) const override;
    void installResource(const std::string& resourceCode, scene::ResourceAccessKind kind,
                         scene::ResourceAccessOperation operation,
                         std::function<void(std::exception_ptr)> done) override;

private:
    struct Observed {
        bool authenticated = false;
        std::optional<DashboardAccountPresentation> sheet;
        std::string displayName;
        bool offline = false;
        bool sessionEnded = false;
        std::uint64_t avatarRevision = 0;
        std::int64_t catalogRevision = 0;
        std::map<std::string, std::pair<std::int64_t, std::int64_t>> progress;
        friend bool operator==(const Observed&, const Observed&) = default;
    };

    Observed observe() const;
    void modelChanged();
    bool isDownloadable(const std::string& resourceCode, scene::ResourceAccessKind kind) const;

    account::DashboardAccountModel& model_;
    Configuration configuration_;
    Observed observed_;
    std::function<int()> unreadSource_;
    int unreadCount_ = 0;
};

}  // namespace mirel::app
