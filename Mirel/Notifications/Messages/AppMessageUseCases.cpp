/*
 * Checks requests before they reach the message service and, for marking read, checks the answer
 * as well. Each execute() first validates its arguments, then looks at the stop token, and only
 * then makes the blocking service call, so an invalid or already cancelled request costs no call.
 * Failures thrown by the service pass through to the caller.
 */
#include "Mirel/Notifications/Messages/AppMessageUseCases.h"

#include <utility>

#include "Mirel/Account/Service/AccountFailure.h"

namespace mirel::notifications {

using account::AccountFailure;

LoadAppMessagesUseCase::LoadAppMessagesUseCase(std::shared_ptr<AppMessageServicing> service)
    : service_(std::move(service)) {}

LoadAppMessagesResult LoadAppMessagesUseCase::execute(const LoadAppMessagesRequest& request,
                                                      std::stop_token stop) const {
    if (request.page < 1 || request.size < 1 || request.size > 100) {
        throw AccountFailure(AccountFailure::Code::invalidArgument, "通知分页参数无效。", false);
    }
    if (stop.stop_requested()) {
        throw AccountFailure::cancelled();
    }
    return service_->loadAppMessages(request, stop);
}

MarkAppMessageReadUseCase::MarkAppMessageReadUseCase(std::shared_ptr<AppMessageServicing> service)
    : service_(std::move(service)) {}

MarkAppMessageReadResult MarkAppMessageReadUseCase::execute(
    const MarkAppMessageReadRequest& request, std::stop_token stop) const {
    if (!AppMessageContract::validMessageID(request.messageID)) {
        throw AccountFailure(AccountFailure::Code::invalidArgument, "通知标识无效。", false);
    }
    if (stop.stop_requested()) {
        throw AccountFailure::cancelled();
    }
    MarkAppMessageReadResult result = service_->markAppMessageRead(request, stop);
    // A normal return is not enough: if "42" was asked for and the answer names "43", or names
    // "42" with isRead false, the caller gets invalidResponse instead of a result.
    if (result.messageID != request.messageID || !result.isRead) {
        throw AccountFailure(AccountFailure::Code::invalidResponse, "通知服务未确认已读状态。",
                             false, true, std::nullopt, "重新加载通知后再试。");
    }
    return result;
}

}  // namespace mirel::notifications
