/*
 * Drives a WeChat sign-in as a chain of background calls whose callbacks move a shared phase
 * forward. beginWechatLogin opens the transaction, and timed polls follow until a ticket, a
 * refusal or the expiry ends them. With a ticket the model goes idle and waits for
 * completeWechatLoginAfterAgreement to redeem it. Steps carry the generation number they began
 * with, and cancelling raises that number, so late answers are dropped. A second counter guards
 * the delayed profile refresh in the same way; the awaited WeChat binding uses that refresh too.
 */
#include "Mirel/Account/Models/DashboardAccountModel.h"

#include <QTimer>

#include "Mirel/Account/Service/AccountTextRules.h"
#include "Mirel/Account/Service/AccountUseCases.h"
#include "Mirel/Support/FailurePresentation.h"
#include "Mirel/Support/MainThread.h"
#include "Mirel/Support/UUID.h"

// The WeChat sign-in of the account model: the QR transaction, its status polling, completion
// after the agreement, and the profile refresh that follows.
namespace mirel::account {

using Code = AccountFailure::Code;

namespace {

// Raised both when the local clock reaches the expiry and when the service answers expired.
AccountFailure wechatExpiredFailure() {
    return AccountFailure(Code::sessionExpired, "微信登录已过期，请重新扫码。", true, true,
                          std::nullopt, "重新发起微信扫码登录。");
}

AccountFailure wechatRefusedFailure() {
    return AccountFailure(Code::permissionDenied, "微信授权未完成，请重新扫码。", true, true,
                          std::nullopt, "重新发起微信扫码登录。");
}

AccountFailure invalidTransactionFailure() {
    return AccountFailure(Code::invalidArgument, "微信登录事务无效，请重新发起。", false);
}

// Fills the challenge by position, so the order here must follow the fields of
// DashboardWechatLoginChallenge; bindWechatAndWait relies on the same order.
DashboardWechatLoginChallenge challengeOf(const StartAccountWechatLoginResult& result) {
    return {result.transactionID, result.pollCredential, result.authorizationURL, result.expiresAt,
            result.pollIntervalSeconds};
}

// One status poll with the shape checks of the stored transaction (worker thread).
PollAccountWechatLoginResult pollOnce(AccountServicing& service,
                                      const DashboardWechatLoginChallenge& challenge,
                                      std::stop_token stop) {
    // A malformed ID or credential is rejected before any request is sent; the exception reaches
    // pollWechatLogin as a failed outcome.
    if (!AccountTextRules::isOpaqueToken(challenge.transactionID) ||
        !AccountTextRules::isOpaqueToken(challenge.pollCredential)) {
        throw invalidTransactionFailure();
    }
    if (stop.stop_requested()) {
        throw AccountFailure::cancelled();
    }
    return service.pollWechatLogin({challenge.transactionID, challenge.pollCredential}, stop);
}

}  // namespace

// Does nothing while another action runs. Otherwise it clears what an earlier sign-in or refresh
// left behind before it claims the busy flag.
void DashboardAccountModel::beginWechatLogin() {
    if (isPerformingAction_) {
        return;
    }
    cancelWechatProfileRefresh();
    // A load in progress gives way to the sign-in: its generation is raised, its flag cleared and
    // its stop requested.
    if (isLoading_) {
        ++loadGeneration_;
        isLoading_ = false;
        if (loadStop_) {
            loadStop_->request_stop();
            loadStop_.reset();
        }
    }
    // The new number makes callbacks of an earlier sign-in stale; the callback below compares its
    // captured copy with the member.
    const std::uint64_t generation = ++wechatLoginGeneration_;
    failure_.reset();
    pendingWechatLoginTicket_.reset();
    isPerformingAction_ = true;
    activeActionKind_ = DashboardAccountActionKind::wechatLogin;
    wechatLoginPhase_ = DashboardWechatLoginPhase::starting;
    actionStop_ = std::make_shared<std::stop_source>();
    Q_EMIT changed();
    std::shared_ptr<AccountUseCases> account = account_;
    const std::stop_token stop = actionStop_->get_token();
    support::runInBackground(
        this, [account, stop] { return startWechatTransaction(*account, stop); },
        [this, generation](support::Outcome<StartAccountWechatLoginResult> outcome) {
            // Failures skip the check below because wechatLoginFailed compares the generation
            // itself.
            if (!outcome.succeeded()) {
                wechatLoginFailed(generation, outcome.failure());
                return;
            }
            // The QR code is shown only if this is still the current sign-in and the login sheet
            // is still presented.
            if (generation != wechatLoginGeneration_ ||
                presentedSheet_ != DashboardAccountPresentation::login) {
                return;
            }
            const DashboardWechatLoginChallenge challenge = challengeOf(outcome.get());
            setWechatLoginChallenge(challenge);
            setWechatLoginPhase(DashboardWechatLoginPhase::showingQRCode);
            beginWechatLoginPolling(challenge, generation);
        });
}

// Shared by the sign-in and the awaited binding. It runs in the background and uses only its
// arguments, no model state. The request ID is validated and the stop token checked before the
// service is called.
StartAccountWechatLoginResult DashboardAccountModel::startWechatTransaction(
    AccountUseCases& account, std::stop_token stop) {
    const std::string requestID = AccountTextRules::makeRequestID();
    AccountUseCases::validateRequestID(requestID);
    if (stop.stop_requested()) {
        throw AccountFailure::cancelled();
    }
    return account.service().startWechatLogin({requestID}, stop);
}

// A cancellation ends the sign-in without storing a failure; other errors are stored and then the
// sign-in is finished. In both cases a stale generation changes nothing.
void DashboardAccountModel::wechatLoginFailed(std::uint64_t generation, std::exception_ptr error) {
    if (support::isCancellation<AccountFailure>(error)) {
        cancelWechatLogin(generation);
        return;
    }
    // Must come before setFailure, or an abandoned sign-in could show its error over the current
    // one.
    if (generation != wechatLoginGeneration_) {
        return;
    }
    setFailure(support::failureOfKind<AccountFailure>(error).value_or(unavailableFailure()));
    finishWechatLogin(generation);
}

// Gives polling a stop source of its own. Every round reads the token from actionStop_ again, so
// one stop request ends the whole chain.
void DashboardAccountModel::beginWechatLoginPolling(const DashboardWechatLoginChallenge& challenge,
                                                    std::uint64_t generation) {
    if (actionStop_) {
        actionStop_->request_stop();
    }
    actionStop_ = std::make_shared<std::stop_source>();
    pollWechatLogin(challenge, generation);
}

void DashboardAccountModel::pollWechatLogin(const DashboardWechatLoginChallenge& challenge,
                                            std::uint64_t generation) {
    if (generation != wechatLoginGeneration_) {
        return;
    }
    // Reaching the expiry exactly already counts as expired. Since each round starts here, retries
    // cannot go on past it.
    if (std::chrono::system_clock::now() >= challenge.expiresAt) {
        wechatLoginFailed(generation, std::make_exception_ptr(wechatExpiredFailure()));
        return;
    }
    // A missing stop source is treated like a stop request.
    if (!actionStop_ || actionStop_->stop_requested()) {
        wechatLoginFailed(generation, std::make_exception_ptr(AccountFailure::cancelled()));
        return;
    }
    std::shared_ptr<AccountUseCases> account = account_;
    const std::stop_token stop = actionStop_->get_token();
    support::runInBackground(
        this, [account, challenge, stop] { return pollOnce(account->service(), challenge, stop); },
        [this, challenge, generation](support::Outcome<PollAccountWechatLoginResult> outcome) {
            if (generation != wechatLoginGeneration_) {
                return;
            }
            const auto again = [this, challenge, generation] {
                waitThen(challenge.pollIntervalSeconds,
                         [this, challenge, generation] { pollWechatLogin(challenge, generation); });
            };
            if (!outcome.succeeded()) {
                const std::optional<AccountFailure> failure =
                    support::failureOfKind<AccountFailure>(outcome.failure());
                // Retryable errors lead to another round after the interval, but a cancellation
                // never does, even if it is marked retryable.
                if (failure && failure->retryable && failure->code != Code::cancelled) {
                    again();
                } else {
                    wechatLoginFailed(generation, outcome.failure());
                }
                return;
            }
            if (presentedSheet_ != DashboardAccountPresentation::login) {
                return;
            }
            const PollAccountWechatLoginResult& answer = outcome.get();
            switch (answer.status) {
                case PollAccountWechatLoginResult::Status::pending:
                    again();
                    return;
                case PollAccountWechatLoginResult::Status::failed:
                    wechatLoginFailed(generation, std::make_exception_ptr(wechatRefusedFailure()));
                    return;
                case PollAccountWechatLoginResult::Status::expired:
                    wechatLoginFailed(generation, std::make_exception_ptr(wechatExpiredFailure()));
                    return;
                case PollAccountWechatLoginResult::Status::authorized:
                    // The ticket is kept until the user agrees. The busy flag is released for that
                    // wait, while activeActionKind_ stays wechatLogin: the completion step
                    // requires it, and cancelWechatLogin uses it to know that the state is its
                    // own.
                    pendingWechatLoginTicket_ = answer.ticket;
                    actionStop_.reset();
                    isPerformingAction_ = false;
                    wechatLoginPhase_ = DashboardWechatLoginPhase::waitingForAuthorization;
                    Q_EMIT changed();
                    return;
            }
        });
}

// Accepts the call only in the waiting phase with a ticket at hand and no action running, so
// repeated or early calls have no effect.
void DashboardAccountModel::completeWechatLoginAfterAgreement() {
    if (activeActionKind_ != DashboardAccountActionKind::wechatLogin ||
        wechatLoginPhase_ != DashboardWechatLoginPhase::waitingForAuthorization ||
        !pendingWechatLoginTicket_ || isPerformingAction_) {
        return;
    }
    const std::uint64_t generation = wechatLoginGeneration_;
    const std::string ticket = *pendingWechatLoginTicket_;
    // Taken out before the request starts, so the same ticket is not redeemed twice.
    pendingWechatLoginTicket_.reset();
    isPerformingAction_ = true;
    wechatLoginPhase_ = DashboardWechatLoginPhase::completing;
    actionStop_ = std::make_shared<std::stop_source>();
    Q_EMIT changed();
    std::shared_ptr<AccountUseCases> account = account_;
    const std::stop_token stop = actionStop_->get_token();
    support::runInBackground(
        this,
        [account, ticket, stop] {
            return account->loginWithWechatTicket({ticket, AccountTextRules::makeRequestID()},
                                                  stop);
        },
        [this, generation](support::Outcome<LoginAccountResult> outcome) {
            if (!outcome.succeeded()) {
                wechatLoginFailed(generation, outcome.failure());
                return;
            }
            if (generation != wechatLoginGeneration_) {
                return;
            }
            // Copied because the callback below may outlive this outcome.
            const AccountUser user = outcome.get().user;
            preferredSignInMethod_ = DashboardSignInMethod::wechat;
            // The sign-in is finished only when finishAccountLogin calls back; until then the busy
            // flag stays set.
            finishAccountLogin(user, [this, user, generation] {
                scheduleWechatProfileRefresh(user.id);
                finishWechatLogin(generation);
            });
        });
}

// The sign-in's challenge, pending ticket and phase go back to idle.
void DashboardAccountModel::clearWechatLogin() {
    wechatLoginChallenge_.reset();
    pendingWechatLoginTicket_.reset();
    wechatLoginPhase_ = DashboardWechatLoginPhase::idle;
    // Announces the reset once for everything: finishWechatLogin and cancelWechatLogin clear their
    // flags before they call this, so they need no signal of their own.
    Q_EMIT changed();
}

// Ends the current sign-in without raising the generation, unlike cancelWechatLogin.
void DashboardAccountModel::finishWechatLogin(std::uint64_t generation) {
    if (generation != wechatLoginGeneration_) {
        return;
    }
    actionStop_.reset();
    isPerformingAction_ = false;
    activeActionKind_ = DashboardAccountActionKind::other;
    clearWechatLogin();
}

// Drops the sign-in and makes its pending callbacks stale. With generation 4 current, a call with
// 4 moves it to 5, so a poll still carrying 4 is ignored; a call with 3 changes nothing.
void DashboardAccountModel::cancelWechatLogin(std::uint64_t generation) {
    if (generation != wechatLoginGeneration_) {
        return;
    }
    wechatLoginGeneration_ = generation + 1;
    // If another kind of action is active, its busy flag and stop source are left alone.
    if (activeActionKind_ == DashboardAccountActionKind::wechatLogin) {
        if (actionStop_) {
            actionStop_->request_stop();
            actionStop_.reset();
        }
        isPerformingAction_ = false;
        activeActionKind_ = DashboardAccountActionKind::other;
    }
    clearWechatLogin();
}

// Loads the user again a little after a WeChat sign-in or binding. Only one refresh is current:
// from counter 7, the cancel moves it to 8 and the increment to 9, and only a refresh carrying 9
// may apply its answer.
void DashboardAccountModel::scheduleWechatProfileRefresh(const std::string& accountID) {
    cancelWechatProfileRefresh();
    const std::uint64_t generation = ++wechatProfileRefreshGeneration_;
    auto refresh = std::make_shared<std::stop_source>();
    wechatProfileRefresh_ = refresh;
    std::shared_ptr<AccountUseCases> account = account_;
    // Waits two seconds. The stop is tested after the wait and again in the background, so a
    // cancelled refresh sends no request if the stop is seen in time.
    waitThen(2, [this, refresh, generation, account, accountID] {
        if (refresh->stop_requested()) {
            return;
        }
        const std::stop_token stop = refresh->get_token();
        support::runInBackground(
            this,
            [account, stop] {
                if (stop.stop_requested()) {
                    throw AccountFailure::cancelled();
                }
                return account->service().currentUser({}, stop);
            },
            [this, refresh, generation,
             accountID](support::Outcome<LoadCurrentAccountUserResult> outcome) {
                // The session may have changed during the wait or the load. The answer counts only
                // if the refresh is still current and both the session and the answer hold the
                // account it was scheduled for. A failed load is ignored, as the refresh is
                // optional.
                if (outcome.succeeded() && !refresh->stop_requested() &&
                    generation == wechatProfileRefreshGeneration_ && session_.user &&
                    session_.user->id == accountID && outcome.get().state.user &&
                    outcome.get().state.user->id == accountID) {
                    assignSession(outcome.get().state);
                }
                // Clears the member only if it still belongs to this refresh; a newer one must
                // keep its stop source so that it can be cancelled.
                if (generation == wechatProfileRefreshGeneration_) {
                    wechatProfileRefresh_.reset();
                }
            });
    });
}

// May be called with no refresh pending. Raising the counter covers an answer that is already on
// its way, which a stop request alone might not hold back.
void DashboardAccountModel::cancelWechatProfileRefresh() {
    ++wechatProfileRefreshGeneration_;
    if (wechatProfileRefresh_) {
        wechatProfileRefresh_->request_stop();
        wechatProfileRefresh_.reset();
    }
}

}  // namespace mirel::account
