#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string_view>

#include "Mirel/SupportChat/Service/SupportChatRecords.h"

namespace mirel::supportchat {

class SupportChatServicing;

// The one validating entry point to the support service: checks every request before anything
// leaves the application, turns a send with an image into an upload followed by the message, and
// passes the service's answers and failures through unchanged. Stateless; copies share the
// service. Every failure is an account::AccountFailure; a stopped call fails as cancelled before
// each service call.
class SupportChatUseCases {
public:
    explicit SupportChatUseCases(std::shared_ptr<SupportChatServicing> service);

    SupportConversation loadConversation(std::stop_token stop) const;
    SupportMessagePage loadMessages(std::optional<std::int64_t> beforeID,
                                    std::optional<std::int64_t> afterID, int limit,
                                    std::stop_token stop) const;
    SendSupportChatMessageResult send(const SendSupportChatMessageRequest& request,
                                      std::stop_token stop) const;
    void markRead(std::int64_t through, std::stop_token stop) const;

    // 8 to 64 characters, each a letter, mark or number or one of ".", "_", ":", "-".
    static bool isValidClientID(std::string_view text);
    // Whether the bytes begin with the signature of the content type (compared without case).
    static bool isValidImage(std::string_view bytes, std::string_view contentType);
    // Throws the size or format failure of an image the user attaches.
    static void validate(const SupportImageUpload& image);

private:
    std::shared_ptr<SupportChatServicing> service_;
};

}  // namespace mirel::supportchat
