/*
 * Puts the desktop notification service and the primer store behind use cases that add validation,
 * cancellation and error translation. A typical run checks its input and the stop token, makes the
 * blocking call, and turns what it threw into the family's own failure type. The service and the
 * store are not given the token, so a stop during a call can be noticed only afterwards: the
 * permission request and the primer read check again, while a finished post or write is reported
 * as done. Primer completions also convert to and from JSON here.
 */
#include "Mirel/Notifications/System/SystemNotificationUseCases.h"

#include <cmath>
#include <utility>

#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/JSON/JSONValue.h"
#include "Mirel/Support/OperationCancelled.h"

namespace mirel::notifications {

namespace {

// 2001-01-01 00:00:00 UTC in Unix seconds.
constexpr double kReferenceEpoch = 978307200.0;

// Any error below becomes the family's failure: its own passes through, a cancellation becomes
// cancelled, everything else unavailable.
[[noreturn]] void rethrowAsNotificationFailure() {
    // The bare throw raises again the exception being handled, so this must be called from inside
    // a catch block; elsewhere it would end the program.
    try {
        throw;
    } catch (const SystemNotificationFailure&) {
        throw;
    } catch (const support::OperationCancelled&) {
        throw SystemNotificationFailure::cancelled();
    } catch (...) {
        throw SystemNotificationFailure::unavailable();
    }
}

// The counterpart for the primer's family. A failed write in the settings store, a runtime_error,
// arrives as unavailable, and so does a stored record that does not decode.
[[noreturn]] void rethrowAsPrimerFailure() {
    try {
        throw;
    } catch (const SystemNotificationPrimerFailure&) {
        throw;
    } catch (const support::OperationCancelled&) {
        throw SystemNotificationPrimerFailure::cancelled();
    } catch (...) {
        throw SystemNotificationPrimerFailure::unavailable();
    }
}

}  // namespace

std::string_view toString(SystemNotificationPrimerChoice choice) {
    return choice == SystemNotificationPrimerChoice::enableRequested ? "enable_requested"
                                                                     : "deferred";
}

std::optional<SystemNotificationPrimerChoice> systemNotificationPrimerChoiceFromString(
    std::string_view text) {
    if (text == "enable_requested") {
        return SystemNotificationPrimerChoice::enableRequested;
    }
    if (text == "deferred") {
        return SystemNotificationPrimerChoice::deferred;
    }
    return std::nullopt;
}

// Refuses NaN and the infinities; negative values pass and mean dates before 2001.
bool SystemNotificationPrimerCompletion::isValid() const {
    return std::isfinite(completedAt);
}

double SystemNotificationPrimerCompletion::referenceSeconds(SystemNotificationTime time) {
    // Keeps fractions of a second. One minute after the start of 2001 is 978307260 in Unix time
    // and gives 60.0.
    const double unix = std::chrono::duration<double>(time.time_since_epoch()).count();
    return unix - kReferenceEpoch;
}

scene::JSONValue SystemNotificationPrimerCompletion::toJSON() const {
    scene::JSONObject object;
    object.set("choice", std::string(toString(choice)));
    object.set("completedAt", completedAt);
    return scene::JSONValue(std::move(object));
}

SystemNotificationPrimerCompletion SystemNotificationPrimerCompletion::fromJSON(
    const scene::JSONValue& value) {
    const scene::JSONRecordReader reader(value);
    const std::optional<SystemNotificationPrimerChoice> choice =
        systemNotificationPrimerChoiceFromString(reader.string("choice"));
    if (!choice) {
        throw scene::JSONDecodingFailure(scene::JSONDecodingFailure::Kind::dataCorrupted,
                                         reader.pathFor("choice"), "Unknown primer choice.");
    }
    // A completedAt that is not finite is not refused here; the use cases test isValid on what the
    // store returns.
    return {*choice, reader.number("completedAt")};
}

SystemNotificationPrimerFailure::SystemNotificationPrimerFailure(Code code, std::string message,
                                                                 bool retryable)
    : code(code), message(std::move(message)), retryable(retryable) {}

bool operator==(const SystemNotificationPrimerFailure& lhs,
                const SystemNotificationPrimerFailure& rhs) {
    return lhs.code == rhs.code && lhs.message == rhs.message && lhs.retryable == rhs.retryable;
}

SystemNotificationPrimerFailure SystemNotificationPrimerFailure::invalidArgument() {
    return {Code::invalidArgument, "系统通知引导状态无效。", false};
}

SystemNotificationPrimerFailure SystemNotificationPrimerFailure::unavailable() {
    return {Code::unavailable, "暂时无法保存系统通知引导状态。", true};
}

SystemNotificationPrimerFailure SystemNotificationPrimerFailure::cancelled() {
    return {Code::cancelled, "系统通知引导操作已取消。", true};
}

std::string_view toString(SystemNotificationPrimerFailure::Code code) {
    switch (code) {
        case SystemNotificationPrimerFailure::Code::invalidArgument:
            return "invalidArgument";
        case SystemNotificationPrimerFailure::Code::unavailable:
            return "unavailable";
        case SystemNotificationPrimerFailure::Code::cancelled:
            return "cancelled";
    }
    return "unavailable";
}

InspectSystemNotificationAuthorizationUseCase::InspectSystemNotificationAuthorizationUseCase(
    std::shared_ptr<SystemNotificationServicing> service)
    : service_(std::move(service)) {}

SystemNotificationAuthorization InspectSystemNotificationAuthorizationUseCase::execute() const {
    // No error translation surrounds this call: it relies on the service keeping its promise not
    // to throw.
    return service_->inspectAuthorization();
}

RequestSystemNotificationAuthorizationUseCase::RequestSystemNotificationAuthorizationUseCase(
    std::shared_ptr<SystemNotificationServicing> service)
    : service_(std::move(service)) {}

SystemNotificationAuthorization RequestSystemNotificationAuthorizationUseCase::execute(
    std::stop_token stop) const {
    if (stop.stop_requested()) {
        throw SystemNotificationFailure::cancelled();
    }
    SystemNotificationAuthorization authorization;
    try {
        authorization = service_->requestAuthorization();
    } catch (...) {
        rethrowAsNotificationFailure();
    }
    // A stop that came during the permission call shows up here, and the answer is dropped.
    if (stop.stop_requested()) {
        throw SystemNotificationFailure::cancelled();
    }
    return authorization;
}

ScheduleSystemNotificationUseCase::ScheduleSystemNotificationUseCase(
    std::shared_ptr<SystemNotificationServicing> service)
    : service_(std::move(service)) {}

ScheduleSystemNotificationResult ScheduleSystemNotificationUseCase::execute(
    const ScheduleSystemNotificationRequest& request, std::stop_token stop) const {
    // Validation comes first, so a bad request fails as invalidArgument even when a stop has been
    // requested.
    SystemNotificationContract::validate(request);
    if (stop.stop_requested()) {
        throw SystemNotificationFailure::cancelled();
    }
    // Alerts switched off still count: the desktop decides how to show it.
    if (service_->inspectAuthorization().status !=
        SystemNotificationAuthorizationStatus::authorized) {
        // notDetermined is refused just like denied; this use case does not ask for the permission
        // itself.
        throw SystemNotificationFailure::notAuthorized();
    }
    // Last chance to cancel. Once schedule has returned, the notification is posted, so no further
    // check follows and a late stop still gives a result.
    if (stop.stop_requested()) {
        throw SystemNotificationFailure::cancelled();
    }
    std::string systemIdentifier;
    try {
        systemIdentifier = service_->schedule(request);
    } catch (...) {
        rethrowAsNotificationFailure();
    }
    return {request.notificationID, std::move(systemIdentifier)};
}

// Each use case gets its own copy of the shared pointer; moving it into one would leave the later
// ones empty.
SystemNotificationUseCases::SystemNotificationUseCases(
    std::shared_ptr<SystemNotificationServicing> service)
    : inspectAuthorization(service), requestAuthorization(service), schedule(service) {}

InspectSystemNotificationPrimerUseCase::InspectSystemNotificationPrimerUseCase(
    std::shared_ptr<SystemNotificationPrimerStoring> store)
    : store_(std::move(store)) {}

std::optional<SystemNotificationPrimerCompletion> InspectSystemNotificationPrimerUseCase::execute(
    std::stop_token stop) const {
    if (stop.stop_requested()) {
        throw SystemNotificationPrimerFailure::cancelled();
    }
    std::optional<SystemNotificationPrimerCompletion> completion;
    try {
        completion = store_->inspectCompletion();
    } catch (...) {
        rethrowAsPrimerFailure();
    }
    // Tested before the stop token, so an invalid record is reported even after a stop. None means
    // that no outcome is stored, and it passes.
    if (completion && !completion->isValid()) {
        throw SystemNotificationPrimerFailure::invalidArgument();
    }
    if (stop.stop_requested()) {
        throw SystemNotificationPrimerFailure::cancelled();
    }
    return completion;
}

CompleteSystemNotificationPrimerUseCase::CompleteSystemNotificationPrimerUseCase(
    std::shared_ptr<SystemNotificationPrimerStoring> store)
    : store_(std::move(store)) {}

CompleteSystemNotificationPrimerResult CompleteSystemNotificationPrimerUseCase::execute(
    const CompleteSystemNotificationPrimerRequest& request, std::stop_token stop) const {
    const SystemNotificationPrimerCompletion completion{request.choice, request.completedAt};
    // Tested before the store is called, so a time that is not finite is not written from here.
    if (!completion.isValid()) {
        throw SystemNotificationPrimerFailure::invalidArgument();
    }
    if (stop.stop_requested()) {
        throw SystemNotificationPrimerFailure::cancelled();
    }
    CompleteSystemNotificationPrimerResult result;
    try {
        result = store_->complete(completion);
    } catch (...) {
        rethrowAsPrimerFailure();
    }
    // The store may return an earlier record instead of the one passed in, so the result needs its
    // own test. With a deferred record already stored, a new enableRequested comes back as
    // deferred with changed false.
    if (!result.completion.isValid()) {
        throw SystemNotificationPrimerFailure::invalidArgument();
    }
    // A stop during the write does not turn into a failure: the outcome is already settled, and a
    // cancellation would hide that.
    return result;
}

SystemNotificationPrimerUseCases::SystemNotificationPrimerUseCases(
    std::shared_ptr<SystemNotificationPrimerStoring> store)
    : inspect(store), complete(store) {}

}  // namespace mirel::notifications
