#pragma once

#include <QImage>
#include <QObject>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>

#include "Mirel/Account/Service/AccountFailure.h"
#include "Mirel/Account/Service/AccountRecords.h"
#include "Mirel/Account/Service/CommunityQRCodeRecords.h"
#include "Mirel/Scene/Library/ResourceAccessAuthorizationRequest.h"
#include "Mirel/Scene/Library/ResourceInstallationProgress.h"
#include "Mirel/Scene/Library/ResourceInstallationResult.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Support/MainThread.h"

namespace mirel::downloads {
class ResourceAccessSessionManaging;
}

namespace mirel::scene {
class ResourceAccessInstalling;
}

namespace mirel::account {

class AccountUseCases;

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

// How the person signs in; the login sheet opens on the preferred one.
enum class DashboardSignInMethod { email, wechat };

enum class DashboardWechatLoginPhase {
    idle,
    starting,
    showingQRCode,
    waitingForAuthorization,
    completing
};

// The WeChat sign-in (or binding) transaction whose authorization page is shown as a QR code.
struct DashboardWechatLoginChallenge {
    std::string transactionID;
    std::string pollCredential;
    std::string authorizationURL;
    AccountTime expiresAt;
    std::int64_t pollIntervalSeconds = 0;
    friend bool operator==(const DashboardWechatLoginChallenge&,
                           const DashboardWechatLoginChallenge&) = default;
};

// The collaborators besides the account use cases; any may be absent (a build without a
// service address, tests).
struct DashboardAccountCollaborators {
    std::shared_ptr<CommunityUseCases> community;
    // The installation's one resource access controller under its two faces.
    std::shared_ptr<downloads::ResourceAccessSessionManaging> resourceAccess;
    std::shared_ptr<scene::ResourceAccessInstalling> resourceInstaller;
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
    explicit DashboardAccountModel(std::shared_ptr<AccountUseCases> account,
                                   DashboardAccountCollaborators collaborators = {},
                                   QObject* parent = nullptr);
    ~DashboardAccountModel() override;

    const AccountSessionState& session() const { return session_; }
    bool isAuthenticated() const { return session_.isAuthenticated(); }
    const QImage& avatarImage() const { return avatarImage_; }
    std::uint64_t avatarRevision() const { return avatarRevision_; }
    // Signed in with the stored session while the service could not be reached at start: local
    // work goes on; a later refusal of the session by the service still signs out.
    bool isOffline() const { return isOffline_; }
    // What the web client calls, on any thread, each time the service confirms the signed-in
    // session: the model then is no longer offline. Made on the main thread; a call after the
    // model is gone does nothing.
    std::function<void()> sessionConfirmationReceiver();
    // What the web client calls, on any thread, when the service refuses the signed-in session
    // on a call: the model then checks the session with the service once (one check at a time),
    // which signs out when the service refuses it there too. A call after the model is gone
    // does nothing.
    std::function<void()> sessionRefusalReceiver();
    // Set once that check signed the run out (the service refused the session it had accepted),
    // so that the person is told why, once; cleared by acknowledgeSessionEnded and by a sign-in.
    bool sessionEndedByService() const { return sessionEndedByService_; }
    void acknowledgeSessionEnded();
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
    DashboardWechatLoginPhase wechatLoginPhase() const { return wechatLoginPhase_; }
    const std::optional<DashboardWechatLoginChallenge>& wechatLoginChallenge() const {
        return wechatLoginChallenge_;
    }
    std::uint64_t wechatLoginGeneration() const { return wechatLoginGeneration_; }
    const std::optional<CommunityQRCode>& communityQRCode() const { return communityQRCode_; }
    std::int64_t resourceCatalogRevision() const { return resourceCatalogRevision_; }
    const std::map<std::string, scene::ResourceInstallationProgress>& resourceInstallationProgress()
        const {
        return resourceInstallationProgress_;
    }
    const std::optional<scene::ProjectOperationFailure>& resourceInstallationFailure() const {
        return resourceInstallationFailure_;
    }
    // The dashboard writes the failure of a download it started and clears it with its alert.
    void setResourceInstallationFailure(std::optional<scene::ProjectOperationFailure> failure);

    void setPresentedSheet(std::optional<DashboardAccountPresentation> sheet);
    void setPresentationAfterLogin(DashboardAccountPresentation presentation);
    void setFailure(std::optional<AccountFailure> failure);
    // The method the login sheet opens on: the one of the last sign-in in this run; none (no
    // sign-in yet) means WeChat.
    std::optional<DashboardSignInMethod> preferredSignInMethod() const {
        return preferredSignInMethod_;
    }
    void setPreferredSignInMethod(std::optional<DashboardSignInMethod> method) {
        preferredSignInMethod_ = method;
    }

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
    // Called from an action's main-thread step: the action keeps running after that step and
    // ends when the returned function is called.
    std::function<void()> deferActionEnd();

    // WeChat QR sign-in: the login sheet begins it, the WeChat panel shows the challenge, the
    // ticket waits for the legal agreement, then it completes into a session.
    void beginWechatLogin();
    void cancelWechatLogin(std::uint64_t generation);
    void completeWechatLoginAfterAgreement();
    // One re-read of the user two seconds later (after a WeChat sign-in or binding).
    void scheduleWechatProfileRefresh(const std::string& accountID);
    void cancelWechatProfileRefresh();

    // Resource downloads started from the dashboard; progress is published per resource code
    // while the installation runs. `done` runs on the main thread with the controller's result or
    // failure, unchanged.
    template <typename Value>
    using Completion = std::function<void(support::Outcome<Value>)>;
    void installResource(const std::string& resourceCode, scene::ResourceAccessKind kind,
                         scene::ResourceAccessOperation operation,
                         Completion<scene::ResourceInstallationResult> done);

    // The account actions the settings await. Each refuses to start while another account
    // action runs (the busy failure) and, except the profile update and the deletion, while
    // signed out; it holds the action flags while it runs, records its failure in `failure` and
    // hands its outcome to `done` on the main thread. `stop` is the caller's cancellation.
    void updateProfileAndWait(const std::string& displayName,
                              const std::optional<AccountAvatarUpload>& avatar,
                              std::stop_token stop, Completion<AccountUser> done);
    void sendBindingEmailCodeAndWait(const std::string& email, std::stop_token stop,
                                     Completion<SendAccountBindingEmailCodeResult> done);
    void bindEmailAndWait(const std::string& email, const std::string& code, std::stop_token stop,
                          Completion<AccountUser> done);
    void unbindEmailAndWait(std::stop_token stop, Completion<AccountUser> done);
    void unbindWechatAndWait(std::stop_token stop, Completion<AccountUser> done);
    // `openAuthorization` shows the challenge's page and answers whether it is now in front of
    // the person.
    using OpenWechatAuthorization = std::function<void(const DashboardWechatLoginChallenge&,
                                                       std::function<void(bool shown)> answer)>;
    void bindWechatAndWait(OpenWechatAuthorization openAuthorization, std::stop_token stop,
                           Completion<AccountUser> done);
    void deleteAccountAndWait(std::stop_token stop, Completion<void> done);
    // Copies the signed-in user's identifier; throws AccountIDCopyFailure ("当前没有可复制的用户
    // ID。" while signed out). Takes no action slot.
    std::string copyCurrentUserID();

    // Waits of the WeChat flows last this long per second (tests shorten them).
    void setWaitUnitForTesting(std::chrono::milliseconds unit) { waitUnit_ = unit; }

    static AccountFailure busyFailure();
    static AccountFailure signInRequiredFailure();
    static AccountFailure unavailableFailure();

Q_SIGNALS:
    void changed();

private:
    // Stores `value` in `field` and announces the change, unless it is already there.
    template <typename Field, typename Value>
    void assignNotifying(Field& field, Value&& value) {
        if (field != value) {
            field = std::forward<Value>(value);
            Q_EMIT changed();
        }
    }
    struct AwaitedSteps;
    struct WechatBinding;

    void assignSession(AccountSessionState session);
    void loadCommunityQRCode(std::stop_token stop, std::function<void()> done);
    void setCommunityQRCode(std::optional<CommunityQRCode> code);
    void setResourceCatalogRevision(std::int64_t revision);

    void setWechatLoginPhase(DashboardWechatLoginPhase phase);
    void setWechatLoginChallenge(std::optional<DashboardWechatLoginChallenge> challenge);
    // Opens a WeChat authorization transaction for a sign-in or a binding (worker thread).
    static StartAccountWechatLoginResult startWechatTransaction(AccountUseCases& account,
                                                                std::stop_token stop);
    void wechatLoginFailed(std::uint64_t generation, std::exception_ptr error);
    void beginWechatLoginPolling(const DashboardWechatLoginChallenge& challenge,
                                 std::uint64_t generation);
    void pollWechatLogin(const DashboardWechatLoginChallenge& challenge, std::uint64_t generation);
    void finishWechatLogin(std::uint64_t generation);
    void clearWechatLogin();
    void waitThen(std::int64_t seconds, std::function<void()> next);

    // Awaited actions: the guards and the claim of the action flags happen in one main-thread
    // step; `work` runs on a worker and answers {apply to the model, deliver to the caller}.
    using AwaitedWork =
        std::function<std::pair<std::function<void()>, std::function<void()>>(std::stop_token)>;
    bool beginAwaitedAction(DashboardAccountActionKind kind, bool requiresSignIn,
                            const std::function<void(std::exception_ptr)>& failed);
    void runAwaitedAction(DashboardAccountActionKind kind, bool requiresSignIn,
                          bool reconcilesUnknownOutcome, std::stop_token stop, AwaitedWork work,
                          std::function<void(std::exception_ptr)> failed);
    void endAwaitedActionWithFailure(std::exception_ptr error, bool reconcilesUnknownOutcome,
                                     std::stop_token stop,
                                     std::function<void(std::exception_ptr)> failed);
    AccountFailure recordAwaitedFailure(std::exception_ptr error);
    void finishAwaitedAction();
    void reconcileProfileAfterUnknownOutcome(std::stop_token stop, std::function<void()> done);
    void finishAccountDeletion();
    void pollWechatBinding(std::shared_ptr<WechatBinding> binding);
    void endWechatBinding(std::shared_ptr<WechatBinding> binding, std::exception_ptr error);
    void clearAuthenticatedState(bool preservingVerification);
    void endAction(std::uint64_t action);
    void finishAccountLogin(const AccountUser& user, std::function<void()> done);
    void refreshSession(bool reportsFailure, std::function<void()> done);
    // A check of the session after a refusal is running.
    bool isCheckingRefusedSession_ = false;
    bool sessionEndedByService_ = false;
    void synchronizeResourceAccess();
    void publish(std::optional<AccountFailure> failure);
    void setVerificationChallenge(std::optional<DashboardVerificationChallenge> challenge);

    std::shared_ptr<AccountUseCases> account_;
    DashboardAccountCollaborators collaborators_;
    std::shared_ptr<std::stop_source> lifetime_ = std::make_shared<std::stop_source>();

    AccountSessionState session_;
    QImage avatarImage_;
    std::uint64_t avatarRevision_ = 0;
    std::optional<DashboardVerificationChallenge> verificationChallenge_;
    bool isLoading_ = false;
    bool hasLoaded_ = false;
    bool isPerformingAction_ = false;
    bool isOffline_ = false;
    bool actionEndDeferred_ = false;
    std::uint64_t actionGeneration_ = 0;
    DashboardAccountActionKind activeActionKind_ = DashboardAccountActionKind::other;
    std::optional<AccountFailure> failure_;
    std::optional<DashboardAccountPresentation> presentedSheet_;
    DashboardAccountPresentation presentationAfterLogin_ = DashboardAccountPresentation::account;

    DashboardWechatLoginPhase wechatLoginPhase_ = DashboardWechatLoginPhase::idle;
    std::optional<DashboardWechatLoginChallenge> wechatLoginChallenge_;
    std::optional<CommunityQRCode> communityQRCode_;
    std::int64_t resourceCatalogRevision_ = 0;
    std::map<std::string, scene::ResourceInstallationProgress> resourceInstallationProgress_;
    std::optional<scene::ProjectOperationFailure> resourceInstallationFailure_;

    std::uint64_t verificationGeneration_ = 0;
    std::uint64_t wechatLoginGeneration_ = 0;
    std::optional<DashboardSignInMethod> preferredSignInMethod_;
    std::optional<std::string> pendingWechatLoginTicket_;
    std::uint64_t wechatProfileRefreshGeneration_ = 0;
    std::shared_ptr<std::stop_source> wechatProfileRefresh_;
    std::shared_ptr<std::stop_source> resourceCatalogRefresh_;
    std::shared_ptr<std::stop_source> loadStop_;
    std::chrono::milliseconds waitUnit_{1000};
    std::uint64_t loadGeneration_ = 0;
    std::uint64_t avatarLoadGeneration_ = 0;
    std::optional<std::string> loadedAvatarURL_;
    std::shared_ptr<std::stop_source> avatarLoad_;
    std::shared_ptr<std::stop_source> actionStop_;
};

}  // namespace mirel::account
