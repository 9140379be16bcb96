/*
 * Runs the posting, permission and primer use cases in the background and folds their outcomes
 * into fields that the interface reads after `changed`. Two flags guard the tasks: one is shared
 * by reading and requesting the permission, the other by loading and saving the primer's outcome,
 * and a call that finds its flag set starts no second task. The facts behind the primer arrive in
 * no fixed order, so the handlers that bring them in work the whole condition out again. A new
 * account goes to synchronize before its content is reported as available, because an account
 * change clears that mark.
 */
#include "Mirel/Notifications/System/MirelSystemNotificationCoordinator.h"

#include <utility>

#include "Mirel/Support/FailurePresentation.h"
#include "Mirel/Support/MainThread.h"

namespace mirel::notifications {

namespace {

// The text a failure leaves for the user: the family's message, else the service being
// unavailable. The callers have already set cancellations aside.
std::string messageOf(const std::exception_ptr& failure) {
    const SystemNotificationFailure unavailable = SystemNotificationFailure::unavailable();
    return support::presentedFailure(failure, unavailable).value_or(unavailable).message;
}

// A failure of another family gives nothing, and an empty optional compares unequal to every code,
// so callers can test for one code without first checking the family.
std::optional<SystemNotificationFailure::Code> notificationFailureCode(
    const std::exception_ptr& failure) {
    if (const auto notificationFailure = support::failureOfKind<SystemNotificationFailure>(failure))
        return notificationFailure->code;
    return std::nullopt;
}

}  // namespace

// An empty clock is replaced here, so now_ can be called without a check.
MirelSystemNotificationCoordinator::MirelSystemNotificationCoordinator(
    SystemNotificationUseCases notificationUseCases,
    SystemNotificationPrimerUseCases primerUseCases, Clock now, QObject* parent)
    : QObject(parent),
      notificationUseCases_(std::move(notificationUseCases)),
      primerUseCases_(std::move(primerUseCases)),
      now_(now ? std::move(now) : Clock([] { return std::chrono::system_clock::now(); })) {}

MirelSystemNotificationCoordinator::~MirelSystemNotificationCoordinator() = default;

// Stores a value and emits `changed` only if it differs, so repeating a known state causes no
// redraw. T is deduced from both arguments, which is why callers spell out std::optional<...>
// instead of passing a bare value. The signal goes out at once, so in a run of assignments the
// order decides what a directly connected slot sees.
template <typename T>
void MirelSystemNotificationCoordinator::assign(T& field, T value) {
    if (field == value) {
        return;
    }
    field = std::move(value);
    Q_EMIT changed();
}

void MirelSystemNotificationCoordinator::setPresentsPrimer(bool presents) {
    assign(presentsPrimer_, presents);
}

// Success clears the old message. A refused permission leaves no message but reads the permission
// again, as the kept copy no longer matches the desktop. Other failures become the message, except
// a cancellation.
bool MirelSystemNotificationCoordinator::applyScheduleOutcome(const std::exception_ptr& failure) {
    if (!failure) {
        assign(failureMessage_, std::optional<std::string>());
        // A post that went through while the copy says something other than authorized, or nothing
        // yet, proves the copy stale.
        if (!authorization_ ||
            authorization_->status != SystemNotificationAuthorizationStatus::authorized) {
            refreshAuthorization();
        }
        return true;
    }
    if (support::isCancellation<SystemNotificationFailure>(failure)) {
        return false;  // nothing changes
    }
    if (notificationFailureCode(failure) == SystemNotificationFailure::Code::notAuthorized) {
        refreshAuthorization();
    } else {
        assign(failureMessage_, std::optional<std::string>(messageOf(failure)));
    }
    return false;
}

// The use case and request are copied into the worker's function, so the worker reads no member of
// the coordinator and the caller's request may go away at once.
void MirelSystemNotificationCoordinator::schedule(const ScheduleSystemNotificationRequest& request,
                                                  std::function<void(bool)> done,
                                                  std::stop_token stop) {
    const ScheduleSystemNotificationUseCase useCase = notificationUseCases_.schedule;
    support::runInBackground(
        this, [useCase, request, stop] { return useCase.execute(request, stop); },
        [this, done = std::move(done)](support::Outcome<ScheduleSystemNotificationResult> outcome) {
            // The state is updated first, so `done` already sees the new message.
            const bool posted = applyScheduleOutcome(outcome.failure());
            if (done) {
                done(posted);
            }
        });
}

// Every exception is caught, since the caller learns of a failure only through the result; a
// cancellation gives false as well. The exception itself travels on to the main thread, where the
// fields may be changed.
bool MirelSystemNotificationCoordinator::scheduleAndWait(
    const ScheduleSystemNotificationRequest& request, std::stop_token stop) {
    std::exception_ptr failure;
    try {
        notificationUseCases_.schedule.execute(request, stop);
    } catch (...) {
        failure = std::current_exception();
    }
    const bool posted = !failure;
    support::postToMainThread(this, [this, failure] { applyScheduleOutcome(failure); });
    return posted;
}

void MirelSystemNotificationCoordinator::schedule(
    std::vector<ScheduleSystemNotificationRequest> requests, std::stop_token stop,
    std::function<void()> done) {
    scheduleNext(
        std::make_shared<std::vector<ScheduleSystemNotificationRequest>>(std::move(requests)), 0,
        std::move(stop), std::move(done));
}

// Each post's callback starts the next index, so no two posts of one list overlap. With three
// requests the indexes run 0, 1, 2, and the call with 3 finds the end and runs `done`. An empty
// list runs `done` before the call returns, and a requested stop runs it too.
void MirelSystemNotificationCoordinator::scheduleNext(
    std::shared_ptr<std::vector<ScheduleSystemNotificationRequest>> requests, std::size_t index,
    std::stop_token stop, std::function<void()> done) {
    if (index >= requests->size() || stop.stop_requested()) {
        if (done) {
            done();
        }
        return;
    }
    const ScheduleSystemNotificationRequest& request = (*requests)[index];
    // The result is ignored, so one failed post does not end the list. `stop` is looked at between
    // posts. The lambda is mutable because `done` is moved out of it into the next step.
    schedule(request, [this, requests, index, stop, done = std::move(done)](bool) mutable {
        scheduleNext(requests, index + 1, stop, std::move(done));
    });
}

// A call during a running read or request is dropped, not queued. A failed read keeps the last
// known permission and message.
void MirelSystemNotificationCoordinator::refreshAuthorization() {
    if (authorizationTaskRunning_) {
        return;
    }
    authorizationTaskRunning_ = true;
    const InspectSystemNotificationAuthorizationUseCase useCase =
        notificationUseCases_.inspectAuthorization;
    support::runInBackground(
        this, [useCase] { return useCase.execute(); },
        [this](support::Outcome<SystemNotificationAuthorization> outcome) {
            authorizationTaskRunning_ = false;
            if (outcome.succeeded()) {
                assign(authorization_,
                       std::optional<SystemNotificationAuthorization>(outcome.get()));
                assign(failureMessage_, std::optional<std::string>());
                evaluatePrimerPresentation();
            }
            // The running flag is changed without assign, so its end is announced here, after a
            // failure too.
            Q_EMIT changed();
        });
}

void MirelSystemNotificationCoordinator::applicationDidBecomeActive() {
    refreshAuthorization();
}

void MirelSystemNotificationCoordinator::synchronize(const std::optional<std::string>& accountID) {
    if (!authorization_) {
        refreshAuthorization();
    }
    // For the same account only a missing primer outcome is fetched, which makes repeated calls
    // cheap and gives a failed load another try.
    if (accountID == accountID_) {
        if (accountID) {
            loadPrimerCompletionIfNeeded();
        }
        return;
    }
    assign(accountID_, accountID);
    // The content mark belongs to the previous account. The primer's outcome is kept, as it is not
    // tied to an account here.
    assign(didLoadNotificationContext_, false);
    assign(presentsPrimer_, false);
    if (accountID) {
        loadPrimerCompletionIfNeeded();
    }
}

void MirelSystemNotificationCoordinator::notificationContextDidBecomeAvailable() {
    if (!accountID_) {
        return;
    }
    assign(didLoadNotificationContext_, true);
    evaluatePrimerPresentation();
}

// After one successful load or save the outcome counts as known for the rest of the run, even if
// it is empty.
void MirelSystemNotificationCoordinator::loadPrimerCompletionIfNeeded() {
    if (didLoadPrimerCompletion_ || primerTaskRunning_) {
        return;
    }
    primerTaskRunning_ = true;
    const InspectSystemNotificationPrimerUseCase useCase = primerUseCases_.inspect;
    support::runInBackground(
        this, [useCase] { return useCase.execute({}); },
        [this](support::Outcome<std::optional<SystemNotificationPrimerCompletion>> outcome) {
            primerTaskRunning_ = false;
            // A failure leaves the outcome unread; the next synchronize reads again.
            if (outcome.succeeded()) {
                assign(primerCompletion_, outcome.get());
                assign(didLoadPrimerCompletion_, true);
                evaluatePrimerPresentation();
            }
            Q_EMIT changed();
        });
}

// For example, with an account, its content and an empty stored outcome all present, a permission
// of notDetermined shows the primer and authorized hides it. A missing permission hides it too.
void MirelSystemNotificationCoordinator::evaluatePrimerPresentation() {
    const bool presents =
        accountID_.has_value() && didLoadNotificationContext_ && didLoadPrimerCompletion_ &&
        !primerCompletion_ && !completedPrimerThisProcess_ && !isRequestingAuthorization_ &&
        authorization_ &&
        authorization_->status == SystemNotificationAuthorizationStatus::notDetermined;
    assign(presentsPrimer_, presents);
}

void MirelSystemNotificationCoordinator::requestAuthorization() {
    if (authorizationTaskRunning_) {
        return;
    }
    if (!authorization_ ||
        authorization_->status != SystemNotificationAuthorizationStatus::notDetermined) {
        return;
    }
    // Asking for the permission also answers the primer, so an unanswered one is recorded as
    // enableRequested; an earlier answer is not overwritten.
    if (!primerCompletion_ && !completedPrimerThisProcess_) {
        completePrimer(SystemNotificationPrimerChoice::enableRequested);
    } else {
        assign(presentsPrimer_, false);
    }
    assign(isRequestingAuthorization_, true);
    assign(failureMessage_, std::optional<std::string>());
    // From here a refresh is dropped, for instance when the application becomes active during the
    // request; the request's own outcome brings the new status.
    authorizationTaskRunning_ = true;
    const RequestSystemNotificationAuthorizationUseCase useCase =
        notificationUseCases_.requestAuthorization;
    support::runInBackground(
        this, [useCase] { return useCase.execute({}); },
        [this](support::Outcome<SystemNotificationAuthorization> outcome) {
            if (outcome.succeeded()) {
                assign(authorization_,
                       std::optional<SystemNotificationAuthorization>(outcome.get()));
            } else if (!support::isCancellation<SystemNotificationFailure>(outcome.failure())) {
                assign(failureMessage_, std::optional<std::string>(messageOf(outcome.failure())));
            }
            // Cleared before the evaluation below, which reads it.
            assign(isRequestingAuthorization_, false);
            authorizationTaskRunning_ = false;
            if (outcome.succeeded()) {
                evaluatePrimerPresentation();
            }
            Q_EMIT changed();
        });
}

// The mark for this run is set before the save, so the primer stays hidden even if saving fails or
// a load still under way brings back an empty outcome.
void MirelSystemNotificationCoordinator::completePrimer(SystemNotificationPrimerChoice choice) {
    assign(presentsPrimer_, false);
    assign(completedPrimerThisProcess_, true);
    if (primerTaskRunning_) {
        // The outcome then holds for this run only.
        return;
    }
    primerTaskRunning_ = true;
    const CompleteSystemNotificationPrimerUseCase useCase = primerUseCases_.complete;
    // The time is taken here, when the choice is made, not when the worker gets to run.
    const CompleteSystemNotificationPrimerRequest request{
        choice, SystemNotificationPrimerCompletion::referenceSeconds(now_())};
    support::runInBackground(
        this, [useCase, request] { return useCase.execute(request, {}); },
        [this](support::Outcome<CompleteSystemNotificationPrimerResult> outcome) {
            primerTaskRunning_ = false;
            if (outcome.succeeded()) {
                assign(primerCompletion_,
                       std::optional<SystemNotificationPrimerCompletion>(outcome.get().completion));
                assign(didLoadPrimerCompletion_, true);
            }
            Q_EMIT changed();
        });
}

}  // namespace mirel::notifications
