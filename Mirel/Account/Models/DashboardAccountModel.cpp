/*
 * Keeps the account state that the dashboard shows and changes it on the main thread, while
 * service calls run on workers. An operation captures a generation number or a stop source, hands
 * its call to support::runInBackground, and compares what it captured before its result touches
 * the model. Signing in, refreshing and signing out meet in assignSession, which also restarts the
 * avatar download, and synchronizeResourceAccess then follows the new session. User actions such
 * as sending a code, logging in and logging out go through startAction, which holds a single slot
 * until endAction frees it. The first load fetches the session and then the community QR code, and
 * a login started meanwhile cancels it.
 */
#include "Mirel/Account/Models/DashboardAccountModel.h"

#include <QTimer>

#include "Mirel/Account/Models/DashboardAvatarPreparer.h"
#include "Mirel/Account/Service/AccountTextRules.h"
#include "Mirel/Account/Service/AccountUseCases.h"
#include "Mirel/Downloads/ResourceAccessSessionManaging.h"
#include "Mirel/Scene/Library/ResourceAccessInstalling.h"
#include "Mirel/Support/FailurePresentation.h"
#include "Mirel/Support/MainThread.h"
#include "Mirel/Support/UUID.h"

namespace mirel::account {

using Code = AccountFailure::Code;

std::string_view toString(DashboardAccountPresentation presentation) {
    switch (presentation) {
        case DashboardAccountPresentation::login:
            return "login";
        case DashboardAccountPresentation::account:
            return "account";
        case DashboardAccountPresentation::projectAction:
            return "projectAction";
    }
    // Reached only by a value outside the enumerators, since the switch returns for the three
    // named ones.
    return "login";
}

// Works by comparing the text with toString of the listed values, so the two stay in step.
// "projectAction" gives projectAction, while "Login" or an empty text gives nullopt. A new
// enumerator has to be added to this list as well as to toString, or its text will not be
// recognised.
std::optional<DashboardAccountPresentation> dashboardAccountPresentationFromString(
    std::string_view text) {
    for (auto presentation :
         {DashboardAccountPresentation::login, DashboardAccountPresentation::account,
          DashboardAccountPresentation::projectAction}) {
        if (toString(presentation) == text) {
            return presentation;
        }
    }
    return std::nullopt;
}

namespace {

// A downloaded avatar, decoded on the worker.
struct DownloadedAvatar {
    std::string avatarURL;
    QImage image;
};

// The failure an action ends with, or none for a cancellation.
std::optional<AccountFailure> actionFailure(const std::exception_ptr& error) {
    return support::presentedFailure(error, DashboardAccountModel::unavailableFailure());
}

}  // namespace

AccountFailure DashboardAccountModel::unavailableFailure() {
    return AccountFailure(Code::serverUnavailable, "账户服务暂时不可用。", true, true, std::nullopt,
                          "稍后重试。");
}

// Shares the serverUnavailable code with unavailableFailure, so the code alone does not tell the
// two apart; the message does. Neither ends the session when it reaches a handler here.
AccountFailure DashboardAccountModel::busyFailure() {
    return AccountFailure(Code::serverUnavailable, "另一项账户操作正在进行。", true, true,
                          std::nullopt, "请稍后重试。");
}

// Carries loginRequired, one of the two codes that startAction and refreshSession treat as the end
// of the session. Returning it from work given to startAction, by throwing it, therefore also
// clears the signed-in state.
AccountFailure DashboardAccountModel::signInRequiredFailure() {
    return AccountFailure(Code::loginRequired, "请先登录后管理账号绑定。", false, true,
                          std::nullopt, "重新登录 Mirel。");
}

DashboardAccountModel::DashboardAccountModel(std::shared_ptr<AccountUseCases> account,
                                             DashboardAccountCollaborators collaborators,
                                             QObject* parent)
    : QObject(parent), account_(std::move(account)), collaborators_(std::move(collaborators)) {}

DashboardAccountModel::~DashboardAccountModel() {
    // Asks running work to stop but does not wait for it. Workers keep their own shared pointers
    // to the use cases and collaborators, so a call still under way can finish after the model is
    // gone. The other sources are created on demand, hence the null check in the loop.
    lifetime_->request_stop();
    for (const auto& source :
         {actionStop_, avatarLoad_, wechatProfileRefresh_, resourceCatalogRefresh_, loadStop_}) {
        if (source) {
            source->request_stop();
        }
    }
}

void DashboardAccountModel::setResourceInstallationFailure(
    std::optional<scene::ProjectOperationFailure> failure) {
    assignNotifying(resourceInstallationFailure_, std::move(failure));
}

void DashboardAccountModel::setCommunityQRCode(std::optional<CommunityQRCode> code) {
    assignNotifying(communityQRCode_, std::move(code));
}

void DashboardAccountModel::setResourceCatalogRevision(std::int64_t revision) {
    assignNotifying(resourceCatalogRevision_, revision);
}

void DashboardAccountModel::setWechatLoginPhase(DashboardWechatLoginPhase phase) {
    assignNotifying(wechatLoginPhase_, phase);
}

void DashboardAccountModel::setWechatLoginChallenge(
    std::optional<DashboardWechatLoginChallenge> challenge) {
    assignNotifying(wechatLoginChallenge_, std::move(challenge));
}

void DashboardAccountModel::waitThen(std::int64_t seconds, std::function<void()> next) {
    // QTimer measures on the monotonic clock.
    QTimer::singleShot(std::chrono::milliseconds(waitUnit_ * seconds), this, std::move(next));
}

void DashboardAccountModel::setPresentedSheet(std::optional<DashboardAccountPresentation> sheet) {
    assignNotifying(presentedSheet_, sheet);
}

void DashboardAccountModel::setPresentationAfterLogin(DashboardAccountPresentation presentation) {
    assignNotifying(presentationAfterLogin_, presentation);
}

void DashboardAccountModel::setFailure(std::optional<AccountFailure> failure) {
    assignNotifying(failure_, std::move(failure));
}

void DashboardAccountModel::setVerificationChallenge(
    std::optional<DashboardVerificationChallenge> challenge) {
    assignNotifying(verificationChallenge_, std::move(challenge));
}

std::function<void()> DashboardAccountModel::sessionConfirmationReceiver() {
    // The guard is taken now, on the main thread, and not inside the returned function. That
    // function may be called from another thread when the model no longer exists, and by then this
    // could not be used to obtain one.
    std::shared_ptr<support::detail::ContextGuard> guard = support::detail::guardContext(this);
    return [guard, this] {
        // The session is looked at after the hop to the main thread, so a confirmation that
        // arrives once the person has signed out changes nothing.
        support::detail::postToMainThread(guard, [this] {
            // The service answered the stored session again: the run is back online.
            if (isAuthenticated()) {
                assignNotifying(isOffline_, false);
            }
        });
    };
}

std::function<void()> DashboardAccountModel::sessionRefusalReceiver() {
    std::shared_ptr<support::detail::ContextGuard> guard = support::detail::guardContext(this);
    return [guard, this] {
        support::detail::postToMainThread(guard, [this] {
            // Only the service's own answer to the session ends it (a refusal may be of a call
            // alone): the check re-reads the user and signs out if the session is refused.
            if (!isAuthenticated() || isCheckingRefusedSession_) {
                return;
            }
            // Set before the refresh starts, because refreshSession reads it to decide whether a
            // sign-out must be explained to the person. If three calls are refused at nearly the
            // same time, the first starts the check and the other two return above. The completion
            // resets the flag, and refreshSession runs that completion on success, failure and
            // stale results alike.
            isCheckingRefusedSession_ = true;
            refreshSession(false, [this] { isCheckingRefusedSession_ = false; });
        });
    };
}

void DashboardAccountModel::acknowledgeSessionEnded() {
    assignNotifying(sessionEndedByService_, false);
}

// Replaces the session and brings the state that depends on it in line: the ended-session notice,
// the offline mark and the avatar. Resource access is not touched here, so callers follow up with
// synchronizeResourceAccess. May emit changed twice, once for the offline mark and once for the
// session with its avatar.
void DashboardAccountModel::assignSession(AccountSessionState session) {
    if (session.isAuthenticated()) {
        sessionEndedByService_ = false;
    }
    // Any other user, or nobody, is no longer the offline stored session.
    if (isOffline_ && (!session.user || !session_.user || session.user->id != session_.user->id)) {
        isOffline_ = false;
        Q_EMIT changed();
    }
    // Compared before the move below, which overwrites the old session.
    const bool differs = session_ != session;
    session_ = std::move(session);
    // The avatar follows the session's user, on every assignment.
    std::optional<std::string> address;
    std::string userID;
    if (session_.user) {
        address = session_.user->avatarURL;
        userID = session_.user->id;
    }
    bool avatarChanged = false;
    // The picture is kept only when the address is unchanged and an image is present. The same
    // address without an image, because the download failed or is still running, starts a new
    // download and makes the earlier one stale. An absent address clears the picture and starts
    // nothing.
    if (!(address == loadedAvatarURL_ && !avatarImage_.isNull())) {
        ++avatarLoadGeneration_;
        if (avatarLoad_) {
            avatarLoad_->request_stop();
            avatarLoad_.reset();
        }
        loadedAvatarURL_ = address;
        if (!avatarImage_.isNull()) {
            avatarImage_ = QImage();
            // The revision moves both when a picture is cleared and when one arrives. From 0,
            // loading the first user's picture gives 1, switching to another user gives 2, and
            // that user's picture gives 3.
            ++avatarRevision_;
            avatarChanged = true;
        }
        if (session_.user && address) {
            const std::uint64_t generation = avatarLoadGeneration_;
            avatarLoad_ = std::make_shared<std::stop_source>();
            const std::stop_token stop = avatarLoad_->get_token();
            std::shared_ptr<AccountUseCases> account = account_;
            const std::string url = *address;
            // The download and the decode both run on the worker: a picture of many megapixels
            // takes longer than a frame to decode.
            support::runInBackground(
                this,
                [account, url, stop] {
                    LoadAccountAvatarResult result = account->service().loadAvatar({url}, stop);
                    // Checked again after the download so that a cancelled load does not spend
                    // time decoding.
                    if (stop.stop_requested()) {
                        throw AccountFailure::cancelled();
                    }
                    return DownloadedAvatar{std::move(result.avatarURL),
                                            DashboardAvatarPreparer::decodeDownloaded(result.data)};
                },
                [this, generation, userID, stop](support::Outcome<DownloadedAvatar> outcome) {
                    // This comes before the reset of avatarLoad_: for a stale result that member
                    // already belongs to a newer download, and resetting it would lose the means
                    // to cancel that one.
                    if (generation != avatarLoadGeneration_) {
                        return;
                    }
                    avatarLoad_.reset();
                    // The result must still fit the current user and address. succeeded() is
                    // tested first because the later conditions read the value. A picture that
                    // could not be decoded is null and is dropped, which leaves avatarImage_
                    // empty, so the next assignSession tries again.
                    if (!outcome.succeeded() || stop.stop_requested() || !session_.user ||
                        session_.user->id != userID ||
                        session_.user->avatarURL != outcome.get().avatarURL ||
                        outcome.get().image.isNull()) {
                        return;
                    }
                    avatarImage_ = std::move(outcome.get().image);
                    ++avatarRevision_;
                    Q_EMIT changed();
                });
        }
    }
    if (differs || avatarChanged) {
        Q_EMIT changed();
    }
}

// Claims the action slot, runs the work on a worker and then runs the function it returned on the
// main thread. A throw from either part lands in the same failure handling. While another action
// holds the slot the call returns without recording a failure, and the work is never run.
void DashboardAccountModel::startAction(DashboardAccountActionKind kind, ActionWork work) {
    if (isPerformingAction_) {
        return;
    }
    failure_.reset();
    isPerformingAction_ = true;
    activeActionKind_ = kind;
    actionStop_ = std::make_shared<std::stop_source>();
    Q_EMIT changed();
    const std::stop_token stop = actionStop_->get_token();
    // Numbers the action, so that an end function kept from an earlier action cannot end a later
    // one: one made for action 4 does nothing once action 5 has started.
    const std::uint64_t action = ++actionGeneration_;
    support::runInBackground(
        this, [work = std::move(work), stop] { return work(stop); },
        [this, action](support::Outcome<std::function<void()>> outcome) {
            std::exception_ptr error = outcome.failure();
            // Cleared before the step runs, so that a true value afterwards can only have been set
            // by deferActionEnd during that step.
            actionEndDeferred_ = false;
            if (!error) {
                try {
                    if (outcome.get()) {
                        outcome.get()();
                    }
                } catch (...) {
                    error = std::current_exception();
                }
            }
            // A step that asked for deferral and then threw does not get it: the action ends here
            // with its failure. If the deferred function is called later, endAction finds the slot
            // free or taken by a newer action and returns.
            if (!error && actionEndDeferred_) {
                actionEndDeferred_ = false;
                return;  // the step that deferred the end finishes the action
            }
            actionEndDeferred_ = false;
            if (error) {
                std::optional<AccountFailure> failure = actionFailure(error);
                if (failure) {
                    // Stored without a signal of its own; the changed signal from endAction below
                    // announces it together with the freed slot. A cancellation yields no failure,
                    // so the action then just ends.
                    failure_ = failure;
                    if (failure->code == Code::loginRequired ||
                        failure->code == Code::sessionExpired) {
                        clearAuthenticatedState(false);
                    }
                }
            }
            endAction(action);
        });
}

// Must be called during the main-thread step, while actionGeneration_ is still that of the running
// action. The returned function has to be called on the main thread in the end, or the slot stays
// taken and startAction refuses further work.
std::function<void()> DashboardAccountModel::deferActionEnd() {
    actionEndDeferred_ = true;
    return [this, action = actionGeneration_] { endAction(action); };
}

void DashboardAccountModel::endAction(std::uint64_t action) {
    if (action != actionGeneration_ || !isPerformingAction_) {
        return;
    }
    isPerformingAction_ = false;
    activeActionKind_ = DashboardAccountActionKind::other;
    actionStop_.reset();
    Q_EMIT changed();
}

void DashboardAccountModel::loadIfNeeded() {
    if (hasLoaded_) {
        return;
    }
    // Set at the start, not on success, so a failed or cancelled first load is not repeated by a
    // second call.
    hasLoaded_ = true;
    isLoading_ = true;
    Q_EMIT changed();
    const std::uint64_t generation = ++loadGeneration_;
    loadStop_ = std::make_shared<std::stop_source>();
    const std::stop_token stop = loadStop_->get_token();
    // The session comes first and the QR code second, and isLoading_ covers both. The generation
    // test at the end matters after login has cancelled this load: login has already cleared
    // isLoading_ and loadStop_, and the late completion must leave them alone.
    refreshSession(false, [this, generation, stop] {
        loadCommunityQRCode(stop, [this, generation] {
            if (generation == loadGeneration_ && isLoading_) {
                isLoading_ = false;
                loadStop_.reset();
                Q_EMIT changed();
            }
        });
    });
}

// Publishes the QR code, or none when the service is absent, the request fails or the code is
// disabled. Runs done on each of these paths, so callers can chain on it. Without a service, done
// runs before this method returns, so callers must not rely on it coming later.
void DashboardAccountModel::loadCommunityQRCode(std::stop_token stop, std::function<void()> done) {
    if (stop.stop_requested() || !collaborators_.community || !collaborators_.community->service) {
        setCommunityQRCode(std::nullopt);
        done();
        return;
    }
    std::shared_ptr<CommunityUseCases> community = collaborators_.community;
    support::runInBackground(
        this,
        [community, stop] {
            return community->service->loadQRCode(LoadCommunityQRCodeRequest{true}, stop);
        },
        [this, done](support::Outcome<LoadCommunityQRCodeResult> outcome) {
            if (outcome.succeeded() && outcome.get().isEnabled) {
                setCommunityQRCode(outcome.get().qrCode);
            } else {
                setCommunityQRCode(std::nullopt);
            }
            done();
        });
}

void DashboardAccountModel::refreshSession(bool reportsFailure, std::function<void()> done) {
    std::shared_ptr<AccountUseCases> account = account_;
    // During the first load this shares its stop source, so login can cancel it. At other times,
    // as in the check after a refusal, only the end of the model cancels it.
    const std::stop_token stop = loadStop_ ? loadStop_->get_token() : lifetime_->get_token();
    const std::uint64_t generation = loadGeneration_;
    support::runInBackground(
        this,
        [account, stop] {
            if (stop.stop_requested()) {
                throw AccountFailure::cancelled();
            }
            return account->service().refreshSession({"firstLoad"}, stop);
        },
        [this, reportsFailure, done,
         generation](support::Outcome<RefreshAccountSessionResult> outcome) {
            // A sign-in started meanwhile cancelled the first load: its result is stale.
            if (generation == loadGeneration_) {
                // The check of a refused session that signs the run out is told, once.
                const bool endsAcceptedSession = isCheckingRefusedSession_ && isAuthenticated();
                bool signedOut = false;
                if (outcome.succeeded()) {
                    assignSession(outcome.get().state);
                    // Has to follow assignSession, which clears the offline mark when the user
                    // changes. At start there is no previous user, so a mark set first would be
                    // lost at once.
                    assignNotifying(isOffline_, outcome.get().isOffline && isAuthenticated());
                    if (isAuthenticated()) {
                        synchronizeResourceAccess();
                    } else {
                        clearAuthenticatedState(true);
                        signedOut = true;
                    }
                } else if (std::optional<AccountFailure> failure =
                               actionFailure(outcome.failure())) {
                    // Only these two codes sign the person out. Other failures, such as an
                    // unreachable service, leave the session as it is and are shown only when the
                    // caller asked for that.
                    if (failure->code == Code::loginRequired ||
                        failure->code == Code::sessionExpired) {
                        clearAuthenticatedState(true);
                        signedOut = true;
                    } else if (reportsFailure) {
                        setFailure(failure);
                    }
                }
                if (signedOut && endsAcceptedSession) {
                    assignNotifying(sessionEndedByService_, true);
                }
            }
            done();
        });
}

// Brings resource access in line with the current session, so it must run after assignSession.
// Signed out it resets the controller's session; signed in it fetches the catalog anew and
// publishes its revision, or 0 when the fetch fails. An earlier fetch is cancelled first in both
// cases.
void DashboardAccountModel::synchronizeResourceAccess() {
    if (resourceCatalogRefresh_) {
        resourceCatalogRefresh_->request_stop();
        resourceCatalogRefresh_.reset();
    }
    std::shared_ptr<downloads::ResourceAccessSessionManaging> resourceAccess =
        collaborators_.resourceAccess;
    if (!resourceAccess) {
        return;
    }
    if (!isAuthenticated()) {
        resourceAccess->resetSession();
        return;
    }
    auto refresh = std::make_shared<std::stop_source>();
    resourceCatalogRefresh_ = refresh;
    const std::stop_token stop = refresh->get_token();
    support::runInBackground(
        this, [resourceAccess, stop] { return resourceAccess->refreshResourceAccessCatalog(stop); },
        [this, refresh](support::Outcome<scene::ResourceAccessCatalogSnapshot> outcome) {
            // The callback holds its own source, so it can tell that it was replaced even though
            // the member now points to a newer one or to nothing.
            if (refresh->stop_requested()) {
                return;  // a later synchronisation replaced this refresh
            }
            setResourceCatalogRevision(outcome.succeeded() ? outcome.get().catalogRevision : 0);
            if (resourceCatalogRefresh_ == refresh) {
                resourceCatalogRefresh_.reset();
            }
        });
}

void DashboardAccountModel::installResource(const std::string& resourceCode,
                                            scene::ResourceAccessKind kind,
                                            scene::ResourceAccessOperation operation,
                                            Completion<scene::ResourceInstallationResult> done) {
    setResourceInstallationFailure(std::nullopt);
    std::shared_ptr<scene::ResourceAccessInstalling> installer = collaborators_.resourceInstaller;
    // The request identifier is made once per call, so two installations of the same resource
    // carry different identifiers.
    const scene::ResourceAccessAuthorizationRequest request{
        resourceCode, kind, operation, "request_" + support::makeLowercaseUUIDString()};
    const std::stop_token stop = lifetime_->get_token();
    // Watched from here, so that progress reported after the model is gone is dropped.
    std::shared_ptr<support::detail::ContextGuard> guard = support::detail::guardContext(this);
    support::runInBackground(
        this,
        [installer, request, stop, guard, this] {
            // Thrown inside the worker so that a missing installer reaches done as a failed
            // outcome, like a failure of the installation itself.
            if (!installer) {
                throw scene::ProjectOperationFailure(
                    scene::ProjectOperationFailure::Code::resourceAccessDenied,
                    "Mirel could not verify resource access.", true, true, std::nullopt,
                    "Try again later.");
            }
            const std::string code = request.resourceCode;
            return installer->installResource(
                request,
                [this, code, guard](const scene::ResourceInstallationProgress& report) {
                    support::detail::postToMainThread(guard, [this, code, report] {
                        resourceInstallationProgress_[code] = report;
                        Q_EMIT changed();
                    });
                },
                stop);
        },
        [this, resourceCode, done](support::Outcome<scene::ResourceInstallationResult> outcome) {
            // Progress posted before the end is applied first; the entry goes with the call.
            support::postToMainThread(this, [this, resourceCode, done, outcome]() mutable {
                if (resourceInstallationProgress_.erase(resourceCode) > 0) {
                    Q_EMIT changed();
                }
                if (done) {
                    done(std::move(outcome));
                }
            });
        });
}

// Turns the model into a signed-out one. refreshSession passes true, so a check in the background
// does not discard a code that was just sent; logout and failed actions pass false, which also
// makes a pending code request stale. An open account sheet becomes the login sheet and is set to
// return after the sign-in; other sheets stay as they are.
void DashboardAccountModel::clearAuthenticatedState(bool preservingVerification) {
    cancelWechatProfileRefresh();
    // Remembered before assignSession, because its changed signal can make listeners alter the
    // sheet.
    const std::optional<DashboardAccountPresentation> shown = presentedSheet_;
    assignSession(AccountSessionState::guest());
    synchronizeResourceAccess();
    if (!preservingVerification) {
        ++verificationGeneration_;
        setVerificationChallenge(std::nullopt);
    }
    if (shown == DashboardAccountPresentation::account) {
        setPresentationAfterLogin(DashboardAccountPresentation::account);
        setPresentedSheet(DashboardAccountPresentation::login);
    }
}

void DashboardAccountModel::presentAccount() {
    if (isAuthenticated()) {
        setPresentedSheet(DashboardAccountPresentation::account);
        return;
    }
    setPresentationAfterLogin(DashboardAccountPresentation::account);
    setPresentedSheet(DashboardAccountPresentation::login);
}

void DashboardAccountModel::dismissPresentation() {
    cancelWechatLogin(wechatLoginGeneration_);
    setPresentedSheet(std::nullopt);
    // Makes a code request that is still running stale, so its answer cannot bring back a
    // challenge after the sheet has closed.
    ++verificationGeneration_;
    setVerificationChallenge(std::nullopt);
}

void DashboardAccountModel::loginSheetClosed() {
    if (!isAuthenticated()) {
        dismissPresentation();
        return;
    }
    ++verificationGeneration_;
    setVerificationChallenge(std::nullopt);
    setPresentedSheet(presentationAfterLogin_);
}

// Failure and result are both carried to the main-thread step instead of letting the worker throw.
// Only there can verificationGeneration_ be compared, and a failure thrown directly would be shown
// even for a request that a newer one or a closed sheet had replaced.
void DashboardAccountModel::sendEmailCode(const std::string& email) {
    const std::uint64_t generation = ++verificationGeneration_;
    const std::string requestID = AccountTextRules::makeRequestID();
    std::shared_ptr<AccountUseCases> account = account_;
    startAction(DashboardAccountActionKind::sendEmailCode,
                [this, account, email, requestID, generation](std::stop_token stop) {
                    std::optional<SendAccountEmailCodeResult> result;
                    std::exception_ptr failure;
                    try {
                        result = account->sendEmailCode({email, requestID}, stop);
                    } catch (...) {
                        failure = std::current_exception();
                    }
                    return std::function<void()>([this, result, failure, generation] {
                        if (generation != verificationGeneration_) {
                            return;  // superseded: neither answer nor failure is shown
                        }
                        if (failure) {
                            std::rethrow_exception(failure);
                        }
                        if (presentedSheet_ == DashboardAccountPresentation::login) {
                            setVerificationChallenge(DashboardVerificationChallenge{
                                result->normalizedEmail, result->requestID, result->expiresAt,
                                result->resendAvailableAt});
                        }
                    });
                });
}

// Needs a challenge from sendEmailCode and does nothing without one. A failure is shown only while
// the verification it belongs to is current. A success is applied even if the sheet was closed
// meanwhile.
void DashboardAccountModel::login(const std::string& code) {
    if (!verificationChallenge_) {
        return;
    }
    if (isLoading_) {
        // Advancing the generation makes refreshSession ignore the result of the first load.
        // Otherwise a late answer saying that nobody is signed in could undo this sign-in.
        ++loadGeneration_;
        isLoading_ = false;
        if (loadStop_) {
            loadStop_->request_stop();
            loadStop_.reset();
        }
        Q_EMIT changed();
    }
    const std::uint64_t generation = verificationGeneration_;
    // Copied, since the member can be cleared while the worker is still using the address.
    const DashboardVerificationChallenge challenge = *verificationChallenge_;
    std::shared_ptr<AccountUseCases> account = account_;
    startAction(DashboardAccountActionKind::login,
                [this, account, challenge, code, generation](std::stop_token stop) {
                    std::optional<LoginAccountResult> result;
                    std::exception_ptr failure;
                    try {
                        result = account->login(
                            {challenge.email, code, AccountTextRules::makeRequestID()}, stop);
                    } catch (...) {
                        failure = std::current_exception();
                    }
                    return std::function<void()>([this, result, failure, generation] {
                        if (failure) {
                            if (generation == verificationGeneration_) {
                                std::rethrow_exception(failure);
                            }
                            return;
                        }
                        preferredSignInMethod_ = DashboardSignInMethod::email;
                        // The sheet stays verifying until the whole sign-in has finished, so a
                        // second press cannot resend the spent code.
                        finishAccountLogin(result->user, deferActionEnd());
                    });
                });
}

// Applies a new session, then loads the community QR code, and only then changes sheets and calls
// done. The session is assigned before synchronizeResourceAccess, which would otherwise still see
// the signed-out state and reset access.
void DashboardAccountModel::finishAccountLogin(const AccountUser& user,
                                               std::function<void()> done) {
    assignNotifying(isOffline_, false);  // the service has just answered
    assignSession(AccountSessionState::authenticated(user));
    synchronizeResourceAccess();
    loadCommunityQRCode(lifetime_->get_token(), [this, done] {
        // Checked after the wait for the QR code: the person may have closed the sheet or been
        // signed out by then, and in that case no new sheet is opened.
        if (presentedSheet_ == DashboardAccountPresentation::login && isAuthenticated()) {
            ++verificationGeneration_;
            setVerificationChallenge(std::nullopt);
            setPresentedSheet(presentationAfterLogin_);
        }
        if (done) {
            done();
        }
    });
}

// The local state is cleared only after the service call has returned. If that call fails,
// startAction records the failure and the person stays signed in, unless the failure says that the
// session is already over.
void DashboardAccountModel::logout() {
    std::shared_ptr<AccountUseCases> account = account_;
    startAction(DashboardAccountActionKind::other, [this, account](std::stop_token stop) {
        account->logout({AccountTextRules::makeRequestID()}, stop);
        return std::function<void()>([this] {
            clearAuthenticatedState(false);
            // clearAuthenticatedState replaces an open account sheet with the login sheet; this
            // closes it, so a deliberate sign-out does not ask for a new sign-in.
            setPresentedSheet(std::nullopt);
        });
    });
}

void DashboardAccountModel::publish(std::optional<AccountFailure> failure) {
    setFailure(std::move(failure));
}

// WeChat QR sign-in -----------------------------------------------------------------------------

}  // namespace mirel::account
