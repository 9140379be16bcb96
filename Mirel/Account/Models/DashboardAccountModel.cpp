#include "Mirel/Account/Models/DashboardAccountModel.h"

#include "Mirel/Account/Service/AccountTextRules.h"
#include "Mirel/Account/Service/AccountUseCases.h"
#include "Mirel/Support/MainThread.h"
#include "Mirel/Support/OperationCancelled.h"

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
    return "login";
}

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

// The failure an action ends with, or none for a cancellation.
std::optional<AccountFailure> actionFailure(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const AccountFailure& failure) {
        if (failure.code == Code::cancelled) {
            return std::nullopt;
        }
        return failure;
    } catch (const support::OperationCancelled&) {
        return std::nullopt;
    } catch (...) {
        return AccountFailure(Code::serverUnavailable, "账户服务暂时不可用。", true, true,
                              std::nullopt, "稍后重试。");
    }
}

}  // namespace

DashboardAccountModel::DashboardAccountModel(
    std::shared_ptr<AccountUseCases> account,
    std::shared_ptr<ResourceAccessSessionManaging> resourceAccess, QObject* parent)
    : QObject(parent), account_(std::move(account)), resourceAccess_(std::move(resourceAccess)) {}

DashboardAccountModel::~DashboardAccountModel() {
    lifetime_->request_stop();
    if (actionStop_) {
        actionStop_->request_stop();
    }
    if (avatarLoad_) {
        avatarLoad_->request_stop();
    }
}

void DashboardAccountModel::setPresentedSheet(std::optional<DashboardAccountPresentation> sheet) {
    if (presentedSheet_ != sheet) {
        presentedSheet_ = sheet;
        Q_EMIT changed();
    }
}

void DashboardAccountModel::setPresentationAfterLogin(DashboardAccountPresentation presentation) {
    if (presentationAfterLogin_ != presentation) {
        presentationAfterLogin_ = presentation;
        Q_EMIT changed();
    }
}

void DashboardAccountModel::setFailure(std::optional<AccountFailure> failure) {
    if (failure_ != failure) {
        failure_ = std::move(failure);
        Q_EMIT changed();
    }
}

void DashboardAccountModel::setVerificationChallenge(
    std::optional<DashboardVerificationChallenge> challenge) {
    if (verificationChallenge_ != challenge) {
        verificationChallenge_ = std::move(challenge);
        Q_EMIT changed();
    }
}

void DashboardAccountModel::assignSession(AccountSessionState session) {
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
    if (!(address == loadedAvatarURL_ && !avatarImage_.isNull())) {
        ++avatarLoadGeneration_;
        if (avatarLoad_) {
            avatarLoad_->request_stop();
            avatarLoad_.reset();
        }
        loadedAvatarURL_ = address;
        if (!avatarImage_.isNull()) {
            avatarImage_ = QImage();
            ++avatarRevision_;
            avatarChanged = true;
        }
        if (session_.user && address) {
            const std::uint64_t generation = avatarLoadGeneration_;
            avatarLoad_ = std::make_shared<std::stop_source>();
            const std::stop_token stop = avatarLoad_->get_token();
            std::shared_ptr<AccountUseCases> account = account_;
            const std::string url = *address;
            support::runInBackground(
                this, [account, url, stop] { return account->service().loadAvatar({url}, stop); },
                [this, generation, userID,
                 stop](support::Outcome<LoadAccountAvatarResult> outcome) {
                    if (generation != avatarLoadGeneration_) {
                        return;
                    }
                    avatarLoad_.reset();
                    if (!outcome.succeeded() || stop.stop_requested() || !session_.user ||
                        session_.user->id != userID ||
                        session_.user->avatarURL != outcome.get().avatarURL) {
                        return;
                    }
                    QImage image = QImage::fromData(QByteArray::fromStdString(outcome.get().data));
                    if (image.isNull()) {
                        return;
                    }
                    avatarImage_ = std::move(image);
                    ++avatarRevision_;
                    Q_EMIT changed();
                });
        }
    }
    if (differs || avatarChanged) {
        Q_EMIT changed();
    }
}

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
    support::runInBackground(
        this, [work = std::move(work), stop] { return work(stop); },
        [this](support::Outcome<std::function<void()>> outcome) {
            std::exception_ptr error = outcome.failure();
            if (!error) {
                try {
                    if (outcome.get()) {
                        outcome.get()();
                    }
                } catch (...) {
                    error = std::current_exception();
                }
            }
            if (error) {
                std::optional<AccountFailure> failure = actionFailure(error);
                if (failure) {
                    failure_ = failure;
                    if (failure->code == Code::loginRequired ||
                        failure->code == Code::sessionExpired) {
                        clearAuthenticatedState(false);
                    }
                }
            }
            isPerformingAction_ = false;
            activeActionKind_ = DashboardAccountActionKind::other;
            actionStop_.reset();
            Q_EMIT changed();
        });
}

void DashboardAccountModel::loadIfNeeded() {
    if (hasLoaded_) {
        return;
    }
    hasLoaded_ = true;
    isLoading_ = true;
    Q_EMIT changed();
    const std::uint64_t generation = ++loadGeneration_;
    refreshSession(false, [this, generation] {
        if (generation == loadGeneration_ && isLoading_) {
            isLoading_ = false;
            Q_EMIT changed();
        }
    });
}

void DashboardAccountModel::refreshSession(bool reportsFailure, std::function<void()> done) {
    std::shared_ptr<AccountUseCases> account = account_;
    const std::stop_token stop = lifetime_->get_token();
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
                if (outcome.succeeded()) {
                    assignSession(outcome.get().state);
                    if (isAuthenticated()) {
                        synchronizeResourceAccess();
                    } else {
                        clearAuthenticatedState(true);
                    }
                } else if (std::optional<AccountFailure> failure =
                               actionFailure(outcome.failure())) {
                    if (failure->code == Code::loginRequired ||
                        failure->code == Code::sessionExpired) {
                        clearAuthenticatedState(true);
                    } else if (reportsFailure) {
                        setFailure(failure);
                    }
                }
            }
            done();
        });
}

void DashboardAccountModel::synchronizeResourceAccess() {
    if (!resourceAccess_) {
        return;
    }
    if (!isAuthenticated()) {
        resourceAccess_->resetSession();
        return;
    }
    std::shared_ptr<ResourceAccessSessionManaging> resourceAccess = resourceAccess_;
    const std::stop_token stop = lifetime_->get_token();
    support::runInBackground(
        this, [resourceAccess, stop] { resourceAccess->refreshResourceAccessCatalog(stop); },
        [](support::Outcome<void>) {});
}

void DashboardAccountModel::clearAuthenticatedState(bool preservingVerification) {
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
    setPresentedSheet(std::nullopt);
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

void DashboardAccountModel::login(const std::string& code) {
    if (!verificationChallenge_) {
        return;
    }
    if (isLoading_) {
        ++loadGeneration_;
        isLoading_ = false;
        Q_EMIT changed();
    }
    const std::uint64_t generation = verificationGeneration_;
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
                        finishAccountLogin(result->user);
                    });
                });
}

void DashboardAccountModel::finishAccountLogin(const AccountUser& user) {
    assignSession(AccountSessionState::authenticated(user));
    synchronizeResourceAccess();
    if (presentedSheet_ == DashboardAccountPresentation::login && isAuthenticated()) {
        ++verificationGeneration_;
        setVerificationChallenge(std::nullopt);
        setPresentedSheet(presentationAfterLogin_);
    }
}

void DashboardAccountModel::logout() {
    std::shared_ptr<AccountUseCases> account = account_;
    startAction(DashboardAccountActionKind::other, [this, account](std::stop_token stop) {
        account->logout({AccountTextRules::makeRequestID()}, stop);
        return std::function<void()>([this] {
            clearAuthenticatedState(false);
            setPresentedSheet(std::nullopt);
        });
    });
}

void DashboardAccountModel::publish(std::optional<AccountFailure> failure) {
    setFailure(std::move(failure));
}

}  // namespace mirel::account
