#pragma once

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "Mirel/Notifications/System/SystemNotificationRecords.h"

namespace mirel::notifications {

// The user's answer to the notification primer.
enum class SystemNotificationPrimerChoice { enableRequested, deferred };
std::string_view toString(SystemNotificationPrimerChoice choice);  // "enable_requested", "deferred"
std::optional<SystemNotificationPrimerChoice> systemNotificationPrimerChoiceFromString(
    std::string_view text);

using SystemNotificationTime = std::chrono::system_clock::time_point;

// The stored outcome of the primer. Stored form: {"choice", "completedAt"}, the date as seconds
// since 2001-01-01 00:00:00 UTC.
struct SystemNotificationPrimerCompletion {
    SystemNotificationPrimerChoice choice = SystemNotificationPrimerChoice::deferred;
    // Seconds since 2001-01-01 00:00:00 UTC; kept as a number so that a stored value that is not
    // finite can be told apart.
    double completedAt = 0;

    friend bool operator==(const SystemNotificationPrimerCompletion&,
                           const SystemNotificationPrimerCompletion&) = default;
    bool isValid() const;  // completedAt is finite
    static double referenceSeconds(SystemNotificationTime time);
    scene::JSONValue toJSON() const;
    static SystemNotificationPrimerCompletion fromJSON(const scene::JSONValue& value);
};

class SystemNotificationPrimerFailure : public std::exception {
public:
    enum class Code { invalidArgument, unavailable, cancelled };
    SystemNotificationPrimerFailure(Code code, std::string message, bool retryable);

    Code code;
    std::string message;
    bool retryable;

    const char* what() const noexcept override { return message.c_str(); }
    friend bool operator==(const SystemNotificationPrimerFailure& lhs,
                           const SystemNotificationPrimerFailure& rhs);

    static SystemNotificationPrimerFailure invalidArgument();  // "系统通知引导状态无效。"
    static SystemNotificationPrimerFailure unavailable();  // "暂时无法保存系统通知引导状态。"
    static SystemNotificationPrimerFailure cancelled();  // "系统通知引导操作已取消。"
};
std::string_view toString(SystemNotificationPrimerFailure::Code code);

struct ScheduleSystemNotificationResult {
    std::string notificationID;
    std::string systemIdentifier;
    friend bool operator==(const ScheduleSystemNotificationResult&,
                           const ScheduleSystemNotificationResult&) = default;
};

struct CompleteSystemNotificationPrimerRequest {
    SystemNotificationPrimerChoice choice = SystemNotificationPrimerChoice::deferred;
    double completedAt = 0;  // seconds since 2001-01-01 00:00:00 UTC
};

struct CompleteSystemNotificationPrimerResult {
    SystemNotificationPrimerCompletion completion;
    bool changed = false;  // this call stored it
    friend bool operator==(const CompleteSystemNotificationPrimerResult&,
                           const CompleteSystemNotificationPrimerResult&) = default;
};

// The desktop's notification service. Calls block and may run on any thread.
class SystemNotificationServicing {
public:
    virtual ~SystemNotificationServicing() = default;
    virtual SystemNotificationAuthorization inspectAuthorization() = 0;  // never throws
    virtual SystemNotificationAuthorization requestAuthorization() = 0;
    // Posts at once; returns the system identifier.
    virtual std::string schedule(const ScheduleSystemNotificationRequest& request) = 0;
};

// Where the primer's outcome is kept; the first outcome ever stored wins.
class SystemNotificationPrimerStoring {
public:
    virtual ~SystemNotificationPrimerStoring() = default;
    virtual std::optional<SystemNotificationPrimerCompletion> inspectCompletion() = 0;
    virtual CompleteSystemNotificationPrimerResult complete(
        const SystemNotificationPrimerCompletion& completion) = 0;
};

// The notification use cases share one service; each throws only SystemNotificationFailure.
class InspectSystemNotificationAuthorizationUseCase {
public:
    explicit InspectSystemNotificationAuthorizationUseCase(
        std::shared_ptr<SystemNotificationServicing> service);
    SystemNotificationAuthorization execute() const;

private:
    std::shared_ptr<SystemNotificationServicing> service_;
};

class RequestSystemNotificationAuthorizationUseCase {
public:
    explicit RequestSystemNotificationAuthorizationUseCase(
        std::shared_ptr<SystemNotificationServicing> service);
    SystemNotificationAuthorization execute(std::stop_token stop) const;

private:
    std::shared_ptr<SystemNotificationServicing> service_;
};

class ScheduleSystemNotificationUseCase {
public:
    explicit ScheduleSystemNotificationUseCase(
        std::shared_ptr<SystemNotificationServicing> service);
    // Validates, refuses unless the permission reads authorized, then posts.
    ScheduleSystemNotificationResult execute(const ScheduleSystemNotificationRequest& request,
                                             std::stop_token stop) const;

private:
    std::shared_ptr<SystemNotificationServicing> service_;
};

struct SystemNotificationUseCases {
    explicit SystemNotificationUseCases(std::shared_ptr<SystemNotificationServicing> service);
    InspectSystemNotificationAuthorizationUseCase inspectAuthorization;
    RequestSystemNotificationAuthorizationUseCase requestAuthorization;
    ScheduleSystemNotificationUseCase schedule;
};

// The primer use cases share one store; each throws only SystemNotificationPrimerFailure.
class InspectSystemNotificationPrimerUseCase {
public:
    explicit InspectSystemNotificationPrimerUseCase(
        std::shared_ptr<SystemNotificationPrimerStoring> store);
    std::optional<SystemNotificationPrimerCompletion> execute(std::stop_token stop) const;

private:
    std::shared_ptr<SystemNotificationPrimerStoring> store_;
};

class CompleteSystemNotificationPrimerUseCase {
public:
    explicit CompleteSystemNotificationPrimerUseCase(
        std::shared_ptr<SystemNotificationPrimerStoring> store);
    CompleteSystemNotificationPrimerResult execute(
        const CompleteSystemNotificationPrimerRequest& request, std::stop_token stop) const;

private:
    std::shared_ptr<SystemNotificationPrimerStoring> store_;
};

struct SystemNotificationPrimerUseCases {
    explicit SystemNotificationPrimerUseCases(
        std::shared_ptr<SystemNotificationPrimerStoring> store);
    InspectSystemNotificationPrimerUseCase inspect;
    CompleteSystemNotificationPrimerUseCase complete;
};

}  // namespace mirel::notifications
