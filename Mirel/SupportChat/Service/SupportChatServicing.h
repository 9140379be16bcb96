#pragma once

#include <stop_token>

#include "Mirel/SupportChat/Service/SupportChatRecords.h"

namespace mirel::supportchat {

// The support service: each call returns its result or throws account::AccountFailure. Calls
// block their (worker) thread; `stop` cancels them.
class SupportChatServicing {
public:
    virtual ~SupportChatServicing() = default;
    virtual SupportConversation loadSupportConversation(const LoadSupportConversationRequest&,
                                                        std::stop_token stop) = 0;
    virtual SupportMessagePage loadSupportMessages(const LoadSupportMessagesRequest&,
                                                   std::stop_token stop) = 0;
    virtual SupportMessage sendSupportMessage(const SendSupportMessageRequest&,
                                              std::stop_token stop) = 0;
    virtual void markSupportRead(const MarkSupportReadRequest&, std::stop_token stop) = 0;
    virtual SupportAttachment uploadSupportImage(const UploadSupportImageRequest&,
                                                 std::stop_token stop) = 0;
};

}  // namespace mirel::supportchat
