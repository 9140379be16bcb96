#pragma once

#include <memory>

#include "Mirel/Notifications/Messages/AppMessageRecords.h"

namespace mirel::account {
class MirelAccountHTTPClient;
}

namespace mirel::notifications {

// The app-message calls of the web service through the application's one account client:
// GET "/app/messages" (query "current", "size", and "readFlag" "0" for unread only) and POST
// "/app/messages/<id>/read", each with the bearer token and one refresh after a 401.
class MirelAppMessageService final : public AppMessageServicing {
public:
    explicit MirelAppMessageService(std::shared_ptr<account::MirelAccountHTTPClient> client);

    LoadAppMessagesResult loadAppMessages(const LoadAppMessagesRequest& request,
                                          std::stop_token stop) override;
    MarkAppMessageReadResult markAppMessageRead(const MarkAppMessageReadRequest& request,
                                                std::stop_token stop) override;

private:
    std::shared_ptr<account::MirelAccountHTTPClient> client_;
};

}  // namespace mirel::notifications
