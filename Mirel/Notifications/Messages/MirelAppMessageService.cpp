/*
 * Turns the two message operations into authorized HTTP calls and turns the decoded envelopes back
 * into result records. A page whose numbers make no sense fails as a whole, whereas a single bad
 * message is only dropped. Argument checks are left to the use cases that call it.
 */
#include "Mirel/Notifications/Messages/MirelAppMessageService.h"

#include <utility>

#include "Mirel/Account/Service/AccountFailure.h"
#include "Mirel/Account/Service/MirelAccountHTTPClient.h"
#include "Mirel/Account/Service/MirelWirePayloads.h"
#include "Mirel/Support/Log.h"

namespace mirel::notifications {

using account::AccountFailure;
using account::MirelAccountHTTPClient;

namespace {
// A page of up to 100 messages, each with its HTML within its byte cap.
constexpr std::int64_t kMaximumAppMessagePageBytes = 32 * 1024 * 1024;
}  // namespace

MirelAppMessageService::MirelAppMessageService(std::shared_ptr<MirelAccountHTTPClient> client)
    : client_(std::move(client)) {}

LoadAppMessagesResult MirelAppMessageService::loadAppMessages(const LoadAppMessagesRequest& request,
                                                              std::stop_token stop) {
    // Page 2 of size 100 with unreadOnly becomes current=2, size=100, readFlag=0; without
    // unreadOnly the last item is not sent.
    account::QueryItems query{{"current", std::to_string(request.page)},
                              {"size", std::to_string(request.size)}};
    if (request.unreadOnly) {
        query.emplace_back("readFlag", "0");
    }
    const account::HTTPResponse response =
        client_->performAuthorized("GET", client_->configuration().endpoints().appMessages, query,
                                   std::nullopt, std::nullopt, stop, kMaximumAppMessagePageBytes);
    const MirelAppMessagePage page =
        MirelAppMessagePage::fromJSON(MirelAccountHTTPClient::decodeEnvelope(response));
    // Compares the count the service sent, not records.size(), which leaves out records that
    // failed to decode. With size 20, 21 received records are rejected even if only 19 of them
    // decoded.
    if (page.current < 1 || page.size < 1 || page.size > 100 || page.total < 0 ||
        static_cast<std::int64_t>(page.receivedRecordCount) > page.size) {
        throw AccountFailure::invalidResponse();
    }
    // The total is the service's own figure, so it can exceed the number of messages returned.
    LoadAppMessagesResult result{{}, page.current, page.size, page.total};
    // One message that fails its checks is left out (and logged); it does not hide the others.
    for (const MirelAppMessagePayload& record : page.records) {
        try {
            result.messages.push_back(record.message());
        } catch (const AccountFailure&) {
            support::logIgnoredFailure("notifications", "an invalid app message is left out",
                                       std::current_exception());
        }
    }
    return result;
}

MarkAppMessageReadResult MirelAppMessageService::markAppMessageRead(
    const MarkAppMessageReadRequest& request, std::stop_token stop) {
    // The id goes into the path as it is, so "42" ends in "/42/read"; MarkAppMessageReadUseCase
    // has checked its characters and length by then.
    const std::string path =
        client_->configuration().endpoints().appMessages + "/" + request.messageID + "/read";
    const account::HTTPResponse response =
        client_->performAuthorized("POST", path, {}, std::nullopt, std::nullopt, stop);
    bool confirmed = false;
    try {
        confirmed = account::decodeBooleanPayload(MirelAccountHTTPClient::decodeEnvelope(response));
    } catch (const account::MirelWireDecodingFailure&) {
        throw AccountFailure::invalidResponse();
    }
    if (!confirmed) {
        throw AccountFailure(AccountFailure::Code::permissionDenied,
                             "这条通知不存在或不属于当前账号。", false, true, std::nullopt,
                             "重新加载通知。");
    }
    // Echoes the requested id, because the service's answer is only a boolean; this is what the
    // use case compares.
    return {request.messageID, true};
}

}  // namespace mirel::notifications
