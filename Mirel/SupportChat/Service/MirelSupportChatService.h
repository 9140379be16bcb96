#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Mirel/SupportChat/Service/SupportChatServicing.h"

namespace mirel::account {
class MirelAccountHTTPClient;
class HTTPTransporting;
struct HTTPResponse;
}  // namespace mirel::account

namespace mirel::supportchat {

// The support calls of the web service, made through the application's one account client (its
// token, headers, 401 refresh and envelope decoding). The image upload's content step is a raw
// PUT of the image bytes, sent on the same transport as the client's other requests.
class MirelSupportChatService final : public SupportChatServicing {
public:
    MirelSupportChatService(std::shared_ptr<account::MirelAccountHTTPClient> client,
                            std::shared_ptr<account::HTTPTransporting> transport);

    SupportConversation loadSupportConversation(const LoadSupportConversationRequest&,
                                                std::stop_token stop) override;
    SupportMessagePage loadSupportMessages(const LoadSupportMessagesRequest& request,
                                           std::stop_token stop) override;
    SupportMessage sendSupportMessage(const SendSupportMessageRequest& request,
                                      std::stop_token stop) override;
    void markSupportRead(const MarkSupportReadRequest& request, std::stop_token stop) override;
    SupportAttachment uploadSupportImage(const UploadSupportImageRequest& request,
                                         std::stop_token stop) override;

    // The content step's time-out: the configured one, but at least 60 seconds.
    static double contentTimeout(double configuredTimeout);

private:
    account::HTTPResponse performSupportImageUpload(const SupportImageUpload& image,
                                                    const std::string& attachmentID,
                                                    const std::optional<std::string>& bearerToken,
                                                    const std::string& requestID,
                                                    std::stop_token stop);
    SupportAttachment uploadedAttachment(const account::HTTPResponse& response,
                                         const std::string& attachmentID) const;

    std::shared_ptr<account::MirelAccountHTTPClient> client_;
    std::shared_ptr<account::HTTPTransporting> transport_;
};

}  // namespace mirel::supportchat
