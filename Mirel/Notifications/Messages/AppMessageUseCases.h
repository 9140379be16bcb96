#pragma once

#include <memory>

#include "Mirel/Notifications/Messages/AppMessageRecords.h"

namespace mirel::notifications {

class LoadAppMessagesUseCase {
public:
    explicit LoadAppMessagesUseCase(std::shared_ptr<AppMessageServicing> service);
    // Page from 1, size 1 to 100; throws account::AccountFailure.
    LoadAppMessagesResult execute(const LoadAppMessagesRequest& request,
                                  std::stop_token stop) const;

private:
    std::shared_ptr<AppMessageServicing> service_;
};

class MarkAppMessageReadUseCase {
public:
    explicit MarkAppMessageReadUseCase(std::shared_ptr<AppMessageServicing> service);
    // The service must confirm the same message as read; throws account::AccountFailure.
    MarkAppMessageReadResult execute(const MarkAppMessageReadRequest& request,
                                     std::stop_token stop) const;

private:
    std::shared_ptr<AppMessageServicing> service_;
};

// Holds the service for a bulk operation the service does not offer yet.
class MarkAllAppMessagesReadUseCase {
public:
    explicit MarkAllAppMessagesReadUseCase(std::shared_ptr<AppMessageServicing> service)
        : service_(std::move(service)) {}

private:
    std::shared_ptr<AppMessageServicing> service_;
};

struct AppMessageUseCases {
    explicit AppMessageUseCases(const std::shared_ptr<AppMessageServicing>& service)
        : load(service), markRead(service), markAllRead(service) {}
    LoadAppMessagesUseCase load;
    MarkAppMessageReadUseCase markRead;
    MarkAllAppMessagesReadUseCase markAllRead;
};

}  // namespace mirel::notifications
