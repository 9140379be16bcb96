#pragma once

#include <QImage>
#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "Mirel/Account/Service/AccountFailure.h"
#include "Mirel/Account/Service/AccountRecords.h"

namespace mirel::account {

class AccountUseCases;

// What the model needs of the resource access controller: forget the catalog of a signed-out
// session, reload it for a signed-in one.
class ResourceAccessSessionManaging {
public:
    virtual ~ResourceAccessSessionManaging() = default;
    virtual void resetSession() = 0;
    virtual void refreshResourceAccessCatalog(std::stop_token stop) = 0;  // worker thread
};

enum class DashboardAccountPresentation { login, account, projectAction };
std::string_view toString(DashboardAccountPresentation presentation);
// Exact raw values only ("login", "account", "projectAction").
std::optional<DashboardAccountPresentation> dashboardAccountPresentationFromString(
    std::string_view text);

enum class DashboardAccountActionKind {
    other,
    sendEmailCode,
    login,
    wechatLogin,
    accountConnection
};

struct DashboardVerificationChallenge {
    std::string email;
    std::string requestID;
    std::optional<AccountTime> expiresAt;
    std::optional<AccountTime> resendAvailableAt;
    friend bool operator==(const DashboardVerificationChallenge&,
                           const DashboardVerificationChallenge&) = default;
};

// Everything the interface knows about the signed-in person (main thread only). Web calls run
// on workers; their results come back through the main-thread hand-off and are applied only
// while the generation they captured is current. `changed` is emitted only on a real change.
class DashboardAccountModel : public QObject {
    Q_OBJECT

public:
    explicit DashboardAccountModel(
        std::shared_ptr<AccountUseCases> account,
        std::shared_ptr<ResourceAccessSessionManaging> resourceAccess = {},
        QObject* parent = nullptr);
    ~DashboardAccountModel() override;

    const AccountSessionState& session() const { return session_; }
    bool isAuthenticated() const { return session_.isAuthenticated(); }
    const QImage& avatarImage() const { return avatarImage_; }
    std::uint64_t avatarRevision() const { return avatarRevision_; }
    const std::optional<DashboardVerificationChallenge>& verificationChallenge() const {
        return verificationChallenge_;
    }
    bool isLoading() const { return isLoading_; }
    bool hasLoaded() const { return hasLoaded_; }
    bool isPerformingAction() const { return isPerformingAction_; }
    DashboardAccountActionKind activeActionKind() const { return activeActionKind_; }
    const std::optional<AccountFailure>& failure() const { return failure_; }
    std::optional<DashboardAccountPresentation> presentedSheet() const { return presentedSheet_; }
    DashboardAccountPresentation presentationAfterLogin() const { return presentationAfterLogin_; }
    std::uint64_t verificationGeneration() const { return verificationGeneration_; }

    void setPresentedSheet(std::optional<DashboardAccountPresentation> sheet);
    void setPresentationAfterLogin(DashboardAccountPresentation presentation);
    void setFailure(std::optional<AccountFailure> failure);

    // The first load of the stored session (once per model).
    void loadIfNeeded();
    void presentAccount();
    void dismissPresentation();
    // Asks the service for a sign-in code; the answer becomes the verification challenge while
    // the login sheet is still shown and no newer request was made.
    void sendEmailCode(const std::string& email);
    void login(const std::string& code);
    void logout();
    // The login sheet closed by the person: signed out it abandons the flow, signed in it shows
    // what waited for the sign-in.
    void loginSheetClosed();

    // One account action at a time: `work` runs on a worker and returns what to apply on the
    // main thread; failures of either end in `failure` (a cancellation is never shown).
    using ActionWork = std::function<std::function<void()>(std::stop_token)>;
    void startAction(DashboardAccountActionKind kind, ActionWork work);

Q_SIGNALS:
    void changed();

private:
    void assignSession(AccountSessionState session);
    void clearAuthenticatedState(bool preservingVerification);
    void finishAccountLogin(const AccountUser& user);
    void refreshSession(bool reportsFailure, std::function<void()> done);
    void synchronizeResourceAccess();
    void publish(std::optional<AccountFailure> failure);
    void setVerificationChallenge(std::optional<DashboardVerificationChallenge> challenge);

    std::shared_ptr<AccountUseCases> account_;
    std::shared_ptr<ResourceAccessSessionManaging> resourceAccess_;
    std::shared_ptr<std::stop_source> lifetime_ = std::make_shared<std::stop_source>();

    AccountSessionState session_;
    QImage avatarImage_;
    std::uint64_t avatarRevision_ = 0;
    std::optional<DashboardVerificationChallenge> verificationChallenge_;
    bool isLoading_ = false;
    bool hasLoaded_ = false;
    bool isPerformingAction_ = false;
    DashboardAccountActionKind activeActionKind_ = DashboardAccountActionKind::other;
    std::optional<AccountFailure> failure_;
    std::optional<DashboardAccountPresentation> presentedSheet_;
    DashboardAccountPresentation presentationAfterLogin_ = DashboardAccountPresentation::account;

    std::uint64_t verificationGeneration_ = 0;
    std::uint64_t loadGeneration_ = 0;
    std::uint64_t avatarLoadGeneration_ = 0;
    std::optional<std::string> loadedAvatarURL_;
    std::shared_ptr<std::stop_source> avatarLoad_;
    std::shared_ptr<std::stop_source> actionStop_;
};

}  // namespace mirel::account
