#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace mirel::scene {
class JSONValue;
}

namespace mirel::notifications {

// One in-app message the web service addressed to the signed-in account.
struct AppMessage {
    std::string id;
    std::string title;                       // trimmed, 1 to 120 characters
    std::string content;                     // trimmed, 1 to 4000 characters
    std::optional<std::string> contentHTML;  // trimmed, at most 100,000 characters
    std::chrono::system_clock::time_point createdAt;
    bool isRead = false;

    friend bool operator==(const AppMessage&, const AppMessage&) = default;
};

struct LoadAppMessagesRequest {
    std::int64_t page = 1;
    std::int64_t size = 100;
    bool unreadOnly = false;
};

struct LoadAppMessagesResult {
    std::vector<AppMessage> messages;
    std::int64_t page = 1;
    std::int64_t size = 0;
    std::int64_t total = 0;
};

struct MarkAppMessageReadRequest {
    std::string messageID;
};

struct MarkAppMessageReadResult {
    std::string messageID;
    bool isRead = false;
};

// The message service; calls block and throw account::AccountFailure.
class AppMessageServicing {
public:
    virtual ~AppMessageServicing() = default;
    virtual LoadAppMessagesResult loadAppMessages(const LoadAppMessagesRequest& request,
                                                  std::stop_token stop) = 0;
    virtual MarkAppMessageReadResult markAppMessageRead(const MarkAppMessageReadRequest& request,
                                                        std::stop_token stop) = 0;
};

struct AppMessageContract {
    // 1 to 32 characters, each a number.
    static bool validMessageID(const std::string& id);
};

// One message as the service sends it ("id" text or integer, "title", "content", "contentHtml"
// optional, "readFlag" "0" or "1", "createTime").
struct MirelAppMessagePayload {
    std::string id;
    std::string title;
    std::string content;
    std::optional<std::string> contentHTML;
    std::string readFlag;
    std::string createTime;

    // Throws account::AccountFailure invalidResponse for a record of the wrong shape.
    static MirelAppMessagePayload fromJSON(const scene::JSONValue& value);
    // Checks and converts; throws account::AccountFailure "通知服务返回了无效内容。" or the date
    // failure. Title, content and HTML hold at most 120, 4,000 and 100,000 characters, and at
    // most 16 bytes a character.
    AppMessage message() const;
};

// {"records", "total", "size", "current"}; the numbers are lenient (integer or decimal text).
struct MirelAppMessagePage {
    std::vector<MirelAppMessagePayload> records;  // those that decoded
    std::size_t receivedRecordCount = 0;          // all the service sent
    std::int64_t total = 0;
    std::int64_t size = 0;
    std::int64_t current = 0;

    static MirelAppMessagePage fromJSON(const scene::JSONValue& value);
};

}  // namespace mirel::notifications
