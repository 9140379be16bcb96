/*
 * Carries out the support chat operations over HTTP, turning request records into calls and
 * response envelopes into support records. Most calls go through the account client's
 * performAuthorized, and decodeData maps the answer. An image upload is a sequence: init obtains
 * the attachment identifier, a PUT sends the bytes through the transport with a token supplied by
 * the client, and a completion request follows when the stored state still needs it. Each step
 * depends on the identifier checked in the one before.
 */
#include "Mirel/SupportChat/Service/MirelSupportChatService.h"

#include <algorithm>
#include <utility>

#include "Mirel/Account/Service/AccountFailure.h"
#include "Mirel/Account/Service/HTTPTransport.h"
#include "Mirel/Account/Service/MirelAccountHTTPClient.h"
#include "Mirel/Account/Service/MirelWirePayloads.h"
#include "Mirel/SupportChat/Service/MirelSupportWirePayloads.h"

namespace mirel::supportchat {
namespace {

using account::AccountFailure;
using account::HTTPResponse;

// A page of up to 100 messages of up to 5,000 characters each, with their attachments.
constexpr std::int64_t kMaximumSupportPageBytes = 16 * 1024 * 1024;

// Decodes the envelope's data as `Payload`; an undecodable record is the unreadable-data failure.
template <typename Payload>
Payload decodeData(const HTTPResponse& response) {
    // Kept outside the try block, so a failure raised by the envelope itself reaches the caller as
    // it is; only the mapping of the data to `Payload` is translated below.
    const scene::JSONValue data = account::MirelAccountHTTPClient::decodeEnvelope(response);
    try {
        return Payload::fromJSON(data);
    } catch (const account::MirelWireDecodingFailure&) {
        throw AccountFailure::invalidResponse();
    }
}

}  // namespace

MirelSupportChatService::MirelSupportChatService(
    std::shared_ptr<account::MirelAccountHTTPClient> client,
    std::shared_ptr<account::HTTPTransporting> transport)
    : client_(std::move(client)), transport_(std::move(transport)) {}

double MirelSupportChatService::contentTimeout(double configuredTimeout) {
    // Sixty seconds is a floor, not a fixed value: a configured 15 becomes 60, while 90 stays 90.
    return std::max(configuredTimeout, 60.0);
}

SupportConversation MirelSupportChatService::loadSupportConversation(
    const LoadSupportConversationRequest&, std::stop_token stop) {
    const HTTPResponse response =
        client_->performAuthorized("GET", client_->configuration().endpoints().supportConversation,
                                   {}, std::nullopt, std::nullopt, stop);
    return decodeData<MirelSupportConversationPayload>(response).conversation();
}

SupportMessagePage MirelSupportChatService::loadSupportMessages(
    const LoadSupportMessagesRequest& request, std::stop_token stop) {
    // The limit is always sent, the cursors only when present: limit 50 with beforeID 120 gives
    // limit=50 and beforeId=120.
    account::QueryItems query{{"limit", std::to_string(request.limit)}};
    if (request.beforeID) {
        query.emplace_back("beforeId", std::to_string(*request.beforeID));
    }
    if (request.afterID) {
        query.emplace_back("afterId", std::to_string(*request.afterID));
    }
    // Passes the larger response bound explicitly. A hundred messages of 5,000 characters, at up
    // to four UTF-8 bytes each, already take 2,000,000 bytes before attachments and JSON
    // structure.
    const HTTPResponse response = client_->performAuthorized(
        "GET", client_->configuration().endpoints().supportMessages, query, std::nullopt,
        std::nullopt, stop, kMaximumSupportPageBytes);
    return decodeData<MirelSupportPagePayload>(response).page();
}

SupportMessage MirelSupportChatService::sendSupportMessage(const SendSupportMessageRequest& request,
                                                           std::stop_token stop) {
    // The client message identifier is also handed to the client beside the body, so a caller
    // repeating a send with the same request presents the same identifier.
    const std::string body = encodeSupportSendBody(request);
    const HTTPResponse response =
        client_->performAuthorized("POST", client_->configuration().endpoints().supportMessages, {},
                                   body, request.clientMessageID, stop);
    return decodeData<MirelSupportMessagePayload>(response).message();
}

void MirelSupportChatService::markSupportRead(const MarkSupportReadRequest& request,
                                              std::stop_token stop) {
    const std::string body = encodeSupportReadBody(request);
    const HTTPResponse response = client_->performAuthorized(
        "POST", client_->configuration().endpoints().supportRead, {}, body, std::nullopt, stop);
    // The answer here is a bare boolean rather than a record, so decodeData is not used. The type
    // check must precede the dereference below.
    const scene::JSONValue data = account::MirelAccountHTTPClient::decodeEnvelope(response);
    if (!data.isBool()) {
        throw AccountFailure::invalidResponse();
    }
    // A readable `false` is still a failure, with its own message; returning normally therefore
    // means that the service answered `true`.
    if (!*data.boolean()) {
        throw AccountFailure::invalidResponse("反馈消息已读状态未确认。");
    }
}

SupportAttachment MirelSupportChatService::uploadedAttachment(
    const HTTPResponse& response, const std::string& attachmentID) const {
    SupportAttachment attachment = decodeData<MirelSupportAttachmentPayload>(response).attachment();
    // An answer about another attachment is refused, so the caller cannot attach a different image
    // to its message.
    if (attachment.id != attachmentID) {
        throw AccountFailure::invalidResponse();
    }
    return attachment;
}

SupportAttachment MirelSupportChatService::uploadSupportImage(
    const UploadSupportImageRequest& request, std::stop_token stop) {
    const std::string& base = client_->configuration().endpoints().supportAttachments;
    const HTTPResponse initResponse = client_->performAuthorized(
        "POST", base + "/init", {}, encodeSupportAttachmentInitBody(request),
        request.clientAttachmentID, stop);
    const auto init = decodeData<MirelSupportAttachmentInitPayload>(initResponse);
    // The echoed client identifier ties the answer to this image. The service's identifier is
    // validated before it becomes part of the URL paths below.
    if (init.clientAttachmentID != request.clientAttachmentID ||
        !isValidSupportIdentifier(init.attachmentID)) {
        throw AccountFailure::invalidResponse();
    }
    const std::string& id = init.attachmentID;
    // No bytes need sending in this case, so the attachment must already be in the answer and
    // carry the same identifier.
    if (!init.uploadRequired) {
        if (!init.attachment) {
            throw AccountFailure::invalidResponse();
        }
        SupportAttachment attachment = init.attachment->attachment();
        if (attachment.id != id) {
            throw AccountFailure::invalidResponse();
        }
        return attachment;
    }

    // The content step, with the client's single refresh-and-repeat after a 401 (which reports
    // a session refused again).
    const HTTPResponse contentResponse = client_->sendAuthorized(
        [&](const std::string& token) {
            // The token is a parameter, so a repeat builds a new request with the token of that
            // attempt while the attachment and request identifiers stay the same.
            return performSupportImageUpload(request.image, id, token, request.clientAttachmentID,
                                             stop);
        },
        stop);
    SupportAttachment stored = uploadedAttachment(contentResponse, id);
    // Either state ends the upload here; any other one leads to the completion request, which
    // passes the image's SHA-256.
    if (stored.state == "READY" || stored.state == "BOUND") {
        return stored;
    }
    const HTTPResponse completeResponse = client_->performAuthorized(
        "POST", base + "/" + id + "/complete", {},
        encodeSupportAttachmentCompleteBody(request.sha256), request.clientAttachmentID, stop);
    return uploadedAttachment(completeResponse, id);
}

HTTPResponse MirelSupportChatService::performSupportImageUpload(
    const SupportImageUpload& image, const std::string& attachmentID,
    const std::optional<std::string>& bearerToken, const std::string& requestID,
    std::stop_token stop) {
    // Checked at each attempt, so a stop requested before a repeat prevents the image from being
    // sent again.
    if (stop.stop_requested()) {
        throw AccountFailure::cancelled();
    }
    const account::MirelServiceConfiguration& configuration = client_->configuration();
    account::HTTPRequest request;
    request.method = "PUT";
    request.url = configuration.url(configuration.endpoints().supportAttachments + "/" +
                                    attachmentID + "/content");
    // Uses the longer content timeout because the body is a whole image rather than a short JSON
    // text.
    request.timeoutSeconds = contentTimeout(configuration.requestTimeout());
    request.body = image.data;
    request.headers = account::mirelProductHeaders();
    request.headers.emplace_back("Accept", "application/json");
    request.headers.emplace_back("Content-Type", image.contentType);
    request.headers.emplace_back("Content-Length", std::to_string(image.data.size()));
    request.headers.emplace_back("X-Request-ID", requestID);
    // Without a token the request goes out with no Authorization header.
    if (bearerToken) {
        request.headers.emplace_back("Authorization", "Bearer " + *bearerToken);
    }
    // Callers see transport problems as AccountFailure. A response that does arrive is returned
    // unexamined, leaving its evaluation to sendAuthorized and uploadedAttachment.
    try {
        return transport_->send(request, stop);
    } catch (const AccountFailure&) {
        throw;
    } catch (const account::HTTPTransportFailure& failure) {
        // Cancellation stays distinct from an interruption, so stopping an upload does not produce
        // the network message below.
        if (failure.kind == account::HTTPTransportFailure::Kind::cancelled) {
            throw AccountFailure::cancelled();
        }
        // The sentences are the string table's English; the views show them in the interface
        // language.
        throw AccountFailure(AccountFailure::Code::serverUnavailable,
                             "The image upload was interrupted. Check the network and try again.",
                             true, true, std::nullopt, "Keep the current image and send again.");
    }
}

}  // namespace mirel::supportchat
