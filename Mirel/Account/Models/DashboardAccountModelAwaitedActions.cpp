// The account actions the settings await (a part of DashboardAccountModel).
#include <QTimer>

#include "Mirel/Account/Models/DashboardAccountModel.h"
#include "Mirel/Account/Service/AccountTextRules.h"
#include "Mirel/Account/Service/AccountUseCases.h"
#include "Mirel/Support/FailurePresentation.h"
#include "Mirel/Support/OperationCancelled.h"

namespace mirel::account {

namespace {

using Code = AccountFailure::Code;

// Adapts a typed completion to the untyped failure callback that the shared helpers take, since
// they know nothing of Value. An empty completion is skipped, so a caller may pass none.
template <typename Value>
std::function<void(std::exception_ptr)> failureTo(DashboardAccountModel::Completion<Value> done) {
    return [done](std::exception_ptr error) {
        if (done) {
            done(support::Outcome<Value>::failure(std::move(error)));
        }
    };
}

// Packs the result with its completion so that delivery can wait until the model has been updated.
// The value is moved out on the call, so the closure is good for one call; a second would hand
// over a moved-from value.
template <typename Value>
std::function<void()> successTo(DashboardAccountModel::Completion<Value> done, Value value) {
    return [done, value = std::move(value)]() mutable {
        if (done) {
            done(support::Outcome<Value>::success(std::move(value)));
        }
    };
}

// Serves two cases in pollWechatBinding: the local clock has reached the challenge's expiry, or
// the service itself answers expired.
AccountFailure bindingExpiredFailure() {
    return AccountFailure(Code::sessionExpired, "微信绑定已过期，请重新扫码。", true, true,
                          std::nullopt, "重新发起微信绑定。");
}

AccountFailure bindingRefusedFailure() {
    return AccountFailure(Code::permissionDenied, "微信授权未完成，请重新扫码。", true, true,
                          std::nullopt, "重新发起微信绑定。");
}

// Covers both an empty opener and an opener that reports the page as not shown; in either case
// polling never starts.
AccountFailure authorizationNotShownFailure() {
    return AccountFailure(Code::permissionDenied, "无法显示微信绑定页面。", true, true,
                          std::nullopt, "重新发起微信绑定。");
}

}  // namespace

// State of one binding attempt. The callbacks of the start call, the polls and the waits between
// them share it through a shared_ptr, so it lives as long as some step is still pending.
struct DashboardAccountModel::WechatBinding {
    OpenWechatAuthorization openAuthorization;
    std::stop_token stop;
    // May be empty; both the success path and failureTo test it before calling.
    Completion<AccountUser> done;
    // Value-initialised at first and filled in once the start call has answered; polling reads it
    // only after that.
    DashboardWechatLoginChallenge challenge;
};

// Claims the model for one action. After true, the caller must reach finishAwaitedAction on every
// path, or later actions are refused as busy. After false, the failure is already queued, so the
// caller must simply return and not report it again.
bool DashboardAccountModel::beginAwaitedAction(
    DashboardAccountActionKind kind, bool requiresSignIn,
    const std::function<void(std::exception_ptr)>& failed) {
    std::optional<AccountFailure> refusal;
    // Sign-in is tested before the busy flag, so a signed-out caller gets the sign-in failure even
    // while another action runs.
    if (requiresSignIn && !isAuthenticated()) {
        refusal = signInRequiredFailure();
    } else if (isPerformingAction_) {
        refusal = busyFailure();
    }
    if (refusal) {
        // Delivered on a later turn, so that a caller never sees its completion re-entered.
        support::postToMainThread(
            this, [failed, refusal = *refusal] { failed(std::make_exception_ptr(refusal)); });
        return false;
    }
    // Reached only once the action is accepted: a refused call leaves the failure, the flag and
    // the kind of the running action untouched.
    failure_.reset();
    isPerformingAction_ = true;
    activeActionKind_ = kind;
    Q_EMIT changed();
    return true;
}

// Releases what beginAwaitedAction claimed. Callers do this before they deliver the completion, so
// a completion that starts the next awaited action is not refused as busy.
void DashboardAccountModel::finishAwaitedAction() {
    isPerformingAction_ = false;
    activeActionKind_ = DashboardAccountActionKind::other;
    Q_EMIT changed();
}

// Reduces any exception to an AccountFailure: a cancelled operation becomes the cancelled failure,
// an AccountFailure is kept, and anything else becomes the unavailable failure. The result is both
// stored in the model and returned, so the caller's completion gets the same failure the model
// holds.
AccountFailure DashboardAccountModel::recordAwaitedFailure(std::exception_ptr error) {
    AccountFailure failure =
        support::isOperationCancelled(error)
            ? AccountFailure::cancelled()
            : support::failureOfKind<AccountFailure>(error).value_or(unavailableFailure());
    setFailure(failure);
    return failure;
}

// Reloads the user when a change may or may not have taken effect on the service. The callback
// runs on all three paths: stop already requested, load failed, load succeeded. It must, because
// the caller releases the busy flag there.
void DashboardAccountModel::reconcileProfileAfterUnknownOutcome(std::stop_token stop,
                                                                std::function<void()> done) {
    if (stop.stop_requested()) {
        done();
        return;
    }
    std::shared_ptr<AccountUseCases> account = account_;
    support::runInBackground(
        this, [account, stop] { return account->service().currentUser({}, stop); },
        [this, done](support::Outcome<LoadCurrentAccountUserResult> outcome) {
            // A failed reload is dropped and the session stays as it was; the caller reports the
            // error that led here instead.
            if (outcome.succeeded()) {
                assignSession(outcome.get().state);
            }
            done();
        });
}

// Common end of a failed action: record, release the flag, then report. With reconciliation on and
// an unknown commit outcome, the profile is reloaded first. The flag stays set during that reload,
// so no other awaited action can start in between.
void DashboardAccountModel::endAwaitedActionWithFailure(
    std::exception_ptr error, bool reconcilesUnknownOutcome, std::stop_token stop,
    std::function<void(std::exception_ptr)> failed) {
    const std::optional<AccountFailure> failure = support::failureOfKind<AccountFailure>(error);
    if (reconcilesUnknownOutcome && failure && failure->code == Code::commitOutcomeUnknown) {
        // The first error is still reported when the reload succeeds: the reload corrects the
        // session but does not turn the action into a success.
        reconcileProfileAfterUnknownOutcome(stop, [this, error, failed] {
            const AccountFailure recorded = recordAwaitedFailure(error);
            finishAwaitedAction();
            failed(std::make_exception_ptr(recorded));
        });
        return;
    }
    const AccountFailure recorded = recordAwaitedFailure(error);
    finishAwaitedAction();
    failed(std::make_exception_ptr(recorded));
}

// Runs an action in three stages. The work runs in the background and returns a pair: the first
// function applies the result to the model, the second delivers success. Both are called later
// from the outcome callback, so the work itself must not touch model state. If the work throws,
// neither function runs.
void DashboardAccountModel::runAwaitedAction(DashboardAccountActionKind kind, bool requiresSignIn,
                                             bool reconcilesUnknownOutcome, std::stop_token stop,
                                             AwaitedWork work,
                                             std::function<void(std::exception_ptr)> failed) {
    if (!beginAwaitedAction(kind, requiresSignIn, failed)) {
        return;
    }
    support::runInBackground(
        this, [work = std::move(work), stop] { return work(stop); },
        [this, reconcilesUnknownOutcome, stop, failed](
            support::Outcome<std::pair<std::function<void()>, std::function<void()>>> outcome) {
            if (!outcome.succeeded()) {
                endAwaitedActionWithFailure(outcome.failure(), reconcilesUnknownOutcome, stop,
                                            failed);
                return;
            }
            // The apply step may throw to turn a finished call into a failure;
            // deleteAccountAndWait does so when the account turns out to be still signed in.
            try {
                // An empty first function means there is nothing to apply, as when a binding code
                // is sent.
                if (outcome.get().first) {
                    outcome.get().first();
                }
            } catch (...) {
                // Passes false so that an unknown-outcome failure thrown by the apply step does
                // not set off a profile reload here; the deletion that throws it has already
                // refreshed the session.
                endAwaitedActionWithFailure(std::current_exception(), false, stop, failed);
                return;
            }
            // The order matters: the model is updated, then the flag is released, then the caller
            // hears of it. The completion therefore sees the new session and an idle model.
            finishAwaitedAction();
            outcome.get().second();
        });
}

void DashboardAccountModel::updateProfileAndWait(const std::string& displayName,
                                                 const std::optional<AccountAvatarUpload>& avatar,
                                                 std::stop_token stop,
                                                 Completion<AccountUser> done) {
    // A pending profile refresh could answer late and put the old profile back over the new one,
    // so it is cancelled. When the model is busy this call will be refused, and the refresh is
    // left to go on.
    if (!isPerformingAction_) {
        cancelWechatProfileRefresh();
    }
    std::shared_ptr<AccountUseCases> account = account_;
    // The two flags mean no sign-in check by the model, so only the busy check can refuse the
    // call, and a profile reload after an unknown outcome.
    runAwaitedAction(
        DashboardAccountActionKind::other, false, true, stop,
        [this, account, displayName, avatar, done](std::stop_token stop) {
            const UpdateAccountProfileResult result = account->updateProfile(
                {displayName, avatar, AccountTextRules::makeRequestID()}, stop);
            // The model pointer is only passed on here; it is first used when the apply step runs
            // in the outcome callback, not in the background.
            return std::pair<std::function<void()>, std::function<void()>>(
                [this, user = result.user] {
                    assignSession(AccountSessionState::authenticated(user));
                },
                successTo(done, result.user));
        },
        failureTo(done));
}

// Asks for a code without changing the session. There is thus no apply step, and an unknown
// outcome needs no profile reload.
void DashboardAccountModel::sendBindingEmailCodeAndWait(
    const std::string& email, std::stop_token stop,
    Completion<SendAccountBindingEmailCodeResult> done) {
    std::shared_ptr<AccountUseCases> account = account_;
    runAwaitedAction(
        DashboardAccountActionKind::accountConnection, true, false, stop,
        [account, email, done](std::stop_token stop) {
            SendAccountBindingEmailCodeResult result =
                account->sendBindingEmailCode({email, AccountTextRules::makeRequestID()}, stop);
            return std::pair<std::function<void()>, std::function<void()>>(
                nullptr, successTo(done, std::move(result)));
        },
        failureTo(done));
}

// The service answers with the whole updated user, which replaces the one in the session, rather
// than the new address being patched in locally. A lost answer is covered by the reload, which
// shows whether the binding took effect.
void DashboardAccountModel::bindEmailAndWait(const std::string& email, const std::string& code,
                                             std::stop_token stop, Completion<AccountUser> done) {
    std::shared_ptr<AccountUseCases> account = account_;
    runAwaitedAction(
        DashboardAccountActionKind::accountConnection, true, true, stop,
        [this, account, email, code, done](std::stop_token stop) {
            const UpdateAccountConnectionsResult result =
                account->bindEmail({email, code, AccountTextRules::makeRequestID()}, stop);
            return std::pair<std::function<void()>, std::function<void()>>(
                [this, user = result.user] {
                    assignSession(AccountSessionState::authenticated(user));
                },
                successTo(done, result.user));
        },
        failureTo(done));
}

// Follows the same path as bindEmailAndWait, with only a request ID to send; the returned user
// brings the removed connection into the session.
void DashboardAccountModel::unbindEmailAndWait(std::stop_token stop, Completion<AccountUser> done) {
    std::shared_ptr<AccountUseCases> account = account_;
    runAwaitedAction(
        DashboardAccountActionKind::accountConnection, true, true, stop,
        [this, account, done](std::stop_token stop) {
            const UpdateAccountConnectionsResult result =
                account->unbindEmail({AccountTextRules::makeRequestID()}, stop);
            return std::pair<std::function<void()>, std::function<void()>>(
                [this, user = result.user] {
                    assignSession(AccountSessionState::authenticated(user));
                },
                successTo(done, result.user));
        },
        failureTo(done));
}

// Changes the session only from the service's answer, so a refused unbinding leaves the connection
// in place locally.
void DashboardAccountModel::unbindWechatAndWait(std::stop_token stop,
                                                Completion<AccountUser> done) {
    std::shared_ptr<AccountUseCases> account = account_;
    runAwaitedAction(
        DashboardAccountActionKind::accountConnection, true, true, stop,
        [this, account, done](std::stop_token stop) {
            const UpdateAccountConnectionsResult result =
                account->unbindWechat({AccountTextRules::makeRequestID()}, stop);
            return std::pair<std::function<void()>, std::function<void()>>(
                [this, user = result.user] {
                    assignSession(AccountSessionState::authenticated(user));
                },
                successTo(done, result.user));
        },
        failureTo(done));
}

// Signs out locally only when the deletion is confirmed, either by the call itself or, after an
// unknown outcome, by a refreshed session that is no longer authenticated.
void DashboardAccountModel::deleteAccountAndWait(std::stop_token stop, Completion<void> done) {
    std::shared_ptr<AccountUseCases> account = account_;
    // The authoritative refresh after an unknown outcome runs to its end even when the caller
    // gives up: only the model's lifetime stops it.
    const std::stop_token lifetime = lifetime_->get_token();
    // Used by both success paths. There is no value to carry, so successTo does not fit here.
    const std::function<void()> deliver = [done] {
        if (done) {
            done(support::Outcome<void>::success());
        }
    };
    // Reconciliation is off because the work below settles an unknown outcome itself, through a
    // session refresh instead of a profile load.
    runAwaitedAction(
        DashboardAccountActionKind::other, false, false, stop,
        [this, account, lifetime, deliver](std::stop_token stop) {
            try {
                account->deleteAccount({AccountTextRules::makeRequestID()}, stop);
                return std::pair<std::function<void()>, std::function<void()>>(
                    [this] { finishAccountDeletion(); }, deliver);
            } catch (const AccountFailure& failure) {
                // Any other failure is a definite answer and goes on unchanged; the session is not
                // refreshed for it.
                if (failure.code != Code::commitOutcomeUnknown) {
                    throw;
                }
                AccountSessionState state;
                try {
                    state = account->service().refreshSession({"accountDeletion"}, lifetime).state;
                } catch (...) {
                    // Names the outer failure on purpose: a bare throw would pass on the refresh
                    // error and hide that the deletion's outcome is unknown.
                    throw failure;
                }
                return std::pair<std::function<void()>, std::function<void()>>(
                    [this, state, failure] {
                        assignSession(state);
                        // Say the call ends with commitOutcomeUnknown. If the refresh yields a
                        // guest, this test is false, the cleanup below runs and success is
                        // delivered. If it yields a signed-in user, that session is kept and the
                        // throw makes runAwaitedAction report the unknown outcome.
                        if (state.isAuthenticated()) {
                            throw failure;
                        }
                        finishAccountDeletion();
                    },
                    deliver);
            }
        },
        failureTo(done));
}

// Leaves the model as a guest with no verification challenge and no open sheet. It runs as the
// apply step, or at its end, while the busy flag is still set.
void DashboardAccountModel::finishAccountDeletion() {
    assignSession(AccountSessionState::guest());
    synchronizeResourceAccess();
    ++verificationGeneration_;
    setVerificationChallenge(std::nullopt);
    setPresentedSheet(std::nullopt);
}

// Works directly, without the busy flag or a completion: a missing user is reported by throwing to
// the caller. The copy is tied to the model's lifetime token, as the caller supplies no stop
// token.
std::string DashboardAccountModel::copyCurrentUserID() {
    if (!session_.user) {
        throw AccountIDCopyFailure(AccountIDCopyFailure::Code::invalidAccountID,
                                   "当前没有可复制的用户 ID。", false, false,
                                   "重新登录 Mirel 后再试。");
    }
    return account_->copyAccountIDUseCase().execute(session_.user->id, lifetime_->get_token());
}

// WeChat binding ---------------------------------------------------------------------------------

void DashboardAccountModel::bindWechatAndWait(OpenWechatAuthorization openAuthorization,
                                              std::stop_token stop, Completion<AccountUser> done) {
    // Does not go through runAwaitedAction, because a binding spans several background calls with
    // waits between them. The flag claimed here stays set throughout and is released by the last
    // callback or through endWechatBinding.
    if (!beginAwaitedAction(DashboardAccountActionKind::accountConnection, true, failureTo(done))) {
        return;
    }
    // Takes over the completion, so failureTo had to copy it above; from here on, failures are
    // reported through binding->done.
    auto binding = std::make_shared<WechatBinding>(
        WechatBinding{std::move(openAuthorization), stop, std::move(done), {}});
    std::shared_ptr<AccountUseCases> account = account_;
    support::runInBackground(
        this, [account, stop] { return startWechatTransaction(*account, stop); },
        [this, binding](support::Outcome<StartAccountWechatLoginResult> outcome) {
            if (!outcome.succeeded()) {
                endWechatBinding(binding, outcome.failure());
                return;
            }
            const StartAccountWechatLoginResult& start = outcome.get();
            binding->challenge = {start.transactionID, start.pollCredential, start.authorizationURL,
                                  start.expiresAt, start.pollIntervalSeconds};
            if (!binding->openAuthorization) {
                endWechatBinding(binding, std::make_exception_ptr(authorizationNotShownFailure()));
                return;
            }
            // Polling starts when the opener reports that the page is shown. The opener should
            // report once: each report of true would start its own chain of polls.
            binding->openAuthorization(binding->challenge, [this, binding](bool shown) {
                if (!shown) {
                    endWechatBinding(binding,
                                     std::make_exception_ptr(authorizationNotShownFailure()));
                    return;
                }
                pollWechatBinding(binding);
            });
        });
}

// One round of polling. Expiry is tested before the stop request, so an attempt that is both
// expired and stopped ends as expired. The expiry test also bounds the retries, as every new round
// passes through it.
void DashboardAccountModel::pollWechatBinding(std::shared_ptr<WechatBinding> binding) {
    if (std::chrono::system_clock::now() >= binding->challenge.expiresAt) {
        endWechatBinding(binding, std::make_exception_ptr(bindingExpiredFailure()));
        return;
    }
    if (binding->stop.stop_requested()) {
        endWechatBinding(binding, std::make_exception_ptr(support::OperationCancelled()));
        return;
    }
    std::shared_ptr<AccountUseCases> account = account_;
    // The background call works on copies of the challenge and token, so it does not reach into
    // the shared binding.
    const DashboardWechatLoginChallenge challenge = binding->challenge;
    const std::stop_token stop = binding->stop;
    // Schedules the next round after the interval the service asked for. Capturing the binding
    // keeps it alive during the wait, and an answer leads to one call at most, so a single chain
    // runs.
    const auto again = [this, binding] {
        waitThen(binding->challenge.pollIntervalSeconds,
                 [this, binding] { pollWechatBinding(binding); });
    };
    support::runInBackground(
        this,
        [account, challenge, stop] {
            if (!AccountTextRules::isOpaqueToken(challenge.transactionID) ||
                !AccountTextRules::isOpaqueToken(challenge.pollCredential)) {
                throw AccountFailure(Code::invalidArgument, "微信登录事务无效，请重新发起。",
                                     false);
            }
            if (stop.stop_requested()) {
                throw AccountFailure::cancelled();
            }
            return account->service().pollWechatLogin(
                {challenge.transactionID, challenge.pollCredential}, stop);
        },
        [this, binding, again, account](support::Outcome<PollAccountWechatLoginResult> outcome) {
            if (!outcome.succeeded()) {
                const std::optional<AccountFailure> failure =
                    support::failureOfKind<AccountFailure>(outcome.failure());
                // A retryable failure counts as "ask again" and does not end the binding, unless
                // the caller has asked to stop; then the failure is handed on at once.
                if (failure && failure->retryable && !binding->stop.stop_requested()) {
                    again();
                } else {
                    endWechatBinding(binding, outcome.failure());
                }
                return;
            }
            const PollAccountWechatLoginResult answer = outcome.get();
            switch (answer.status) {
                case PollAccountWechatLoginResult::Status::pending:
                    again();
                    return;
                case PollAccountWechatLoginResult::Status::failed:
                    endWechatBinding(binding, std::make_exception_ptr(bindingRefusedFailure()));
                    return;
                case PollAccountWechatLoginResult::Status::expired:
                    endWechatBinding(binding, std::make_exception_ptr(bindingExpiredFailure()));
                    return;
                case PollAccountWechatLoginResult::Status::authorized:
                    break;
            }
            const std::stop_token stop = binding->stop;
            // Authorization only yields a ticket. The account changes with this second call, which
            // redeems it, so this is where an unknown commit outcome can matter.
            support::runInBackground(
                this,
                [account, ticket = answer.ticket, stop] {
                    return account->bindWechat({ticket, AccountTextRules::makeRequestID()}, stop);
                },
                [this, binding](support::Outcome<UpdateAccountConnectionsResult> bound) {
                    if (!bound.succeeded()) {
                        endWechatBinding(binding, bound.failure());
                        return;
                    }
                    // Copied out because the user is needed for the session, the refresh and the
                    // completion alike. The session is set before the refresh is scheduled, since
                    // the refresh later applies its answer only if the session still holds this
                    // user.
                    const AccountUser user = bound.get().user;
                    assignSession(AccountSessionState::authenticated(user));
                    scheduleWechatProfileRefresh(user.id);
                    finishAwaitedAction();
                    if (binding->done) {
                        binding->done(support::Outcome<AccountUser>::success(user));
                    }
                });
        });
}

// Ends a binding in one of three ways: an unknown outcome reloads the profile first, a
// cancellation releases the flag without storing a failure in the model, and any other error is
// recorded and reported. The completion is told in all three.
void DashboardAccountModel::endWechatBinding(std::shared_ptr<WechatBinding> binding,
                                             std::exception_ptr error) {
    const auto failed = failureTo(binding->done);
    const std::optional<AccountFailure> failure = support::failureOfKind<AccountFailure>(error);
    if (failure && failure->code == Code::commitOutcomeUnknown) {
        endAwaitedActionWithFailure(error, true, binding->stop, failed);
        return;
    }
    if (support::isCancellation<AccountFailure>(error)) {
        finishAwaitedAction();
        // A cancellation that is not itself an AccountFailure, such as the OperationCancelled from
        // polling, is replaced by the cancelled AccountFailure, so the caller gets one type.
        failed(std::make_exception_ptr(failure.value_or(AccountFailure::cancelled())));
        return;
    }
    endAwaitedActionWithFailure(error, false, binding->stop, failed);
}

}  // namespace mirel::account
