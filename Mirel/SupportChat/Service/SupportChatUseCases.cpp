/*
 * Validates support requests and forwards them to the service on the caller's thread. Methods that
 * take arguments check them first, then the stop token, then make the call, so a bad argument is
 * reported as such even when the call was already stopped. Sending with an image makes two service
 * calls, and the id returned by the upload is carried into the message.
 */
#include "Mirel/SupportChat/Service/SupportChatUseCases.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <utility>

#include "Mirel/Account/Service/AccountFailure.h"
#include "Mirel/Support/SHA256.h"
#include "Mirel/Support/UnicodeText.h"
#include "Mirel/SupportChat/Service/SupportChatServicing.h"
#include "Mirel/SupportChat/Service/SupportChatText.h"

namespace mirel::supportchat {
namespace {

using account::AccountFailure;

constexpr const char* kNothingToSend = "请填写反馈内容或添加一张图片，文字最多 5000 个字符。";
constexpr const char* kBadAttachmentID = "图片发送标识无效，请重新选择图片。";
constexpr const char* kImageTooLarge = "图片不能超过 5 MB。";
constexpr const char* kImageFormat = "请选择 PNG、JPEG 或 WebP 图片。";
constexpr const char* kUploadNotReady = "图片尚未完成上传，请稍后重试。";
constexpr const char* kBadCursor = "消息游标无效。";
constexpr const char* kBadMessageID = "消息标识无效。";

AccountFailure validationFailure(const char* message) {
    return AccountFailure(AccountFailure::Code::invalidArgument, message, false);
}

void checkCancellation(const std::stop_token& stop) {
    if (stop.stop_requested()) {
        throw AccountFailure::cancelled();
    }
}

}  // namespace

SupportChatUseCases::SupportChatUseCases(std::shared_ptr<SupportChatServicing> service)
    : service_(std::move(service)) {}

// Length is counted in grapheme clusters, not bytes, and both ends are inclusive: "a.b-c:12" has 8
// and passes, "a.b-c:1" has 7 and fails.
bool SupportChatUseCases::isValidClientID(std::string_view text) {
    const std::size_t count = support::graphemeClusterCount(text);
    return count >= 8 && count <= 64 && support::consistsOfAlphanumericsOr(text, "._:-");
}

bool SupportChatUseCases::isValidImage(std::string_view bytes, std::string_view contentType) {
    const std::string type = asciiLowercased(contentType);
    if (type == "image/png") {
        // substr clamps its length, so input shorter than the signature, even empty input,
        // compares unequal instead of throwing.
        return bytes.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8);
    }
    if (type == "image/jpeg") {
        return bytes.substr(0, 3) == std::string_view("\xff\xd8\xff", 3);
    }
    if (type == "image/webp") {
        // The size test must come first, because substr(8, 4) throws std::out_of_range on fewer
        // than 8 bytes. Bytes 4 to 7 hold the RIFF length and are not compared.
        return bytes.size() >= 12 && bytes.substr(0, 4) == "RIFF" && bytes.substr(8, 4) == "WEBP";
    }
    return false;
}

void SupportChatUseCases::validate(const SupportImageUpload& image) {
    // Empty data gets the size message too; data of exactly the limit passes.
    if (image.data.empty() || image.data.size() > kSupportImageByteLimit) {
        throw validationFailure(kImageTooLarge);
    }
    const std::size_t nameLength = support::graphemeClusterCount(image.fileName);
    if (nameLength < 1 || nameLength > 255 || !isValidImage(image.data, image.contentType)) {
        throw validationFailure(kImageFormat);
    }
}

SupportConversation SupportChatUseCases::loadConversation(std::stop_token stop) const {
    checkCancellation(stop);
    return service_->loadSupportConversation(LoadSupportConversationRequest{}, stop);
}

SupportMessagePage SupportChatUseCases::loadMessages(std::optional<std::int64_t> beforeID,
                                                     std::optional<std::int64_t> afterID, int limit,
                                                     std::stop_token stop) const {
    // Either cursor may be given, or neither, but not both; a limit outside 1 to 100 fails with
    // the same cursor message.
    if ((beforeID && afterID) || limit < 1 || limit > 100) {
        throw validationFailure(kBadCursor);
    }
    checkCancellation(stop);
    return service_->loadSupportMessages(LoadSupportMessagesRequest{beforeID, afterID, limit},
                                         stop);
}

void SupportChatUseCases::markRead(std::int64_t through, std::stop_token stop) const {
    if (through < 1) {
        throw validationFailure(kBadMessageID);
    }
    checkCancellation(stop);
    service_->markSupportRead(MarkSupportReadRequest{through}, stop);
}

SendSupportChatMessageResult SupportChatUseCases::send(const SendSupportChatMessageRequest& request,
                                                       std::stop_token stop) const {
    // The trimmed text is both measured and sent: "  hi \n" counts as 2 and goes out as "hi". Text
    // of whitespace alone becomes empty and passes only with an image.
    const std::string text = support::trimmingWhitespaceAndNewlines(request.text);
    if (support::graphemeClusterCount(text) > kSupportMessageTextLimit ||
        !isValidClientID(request.clientMessageID) || (text.empty() && !request.image)) {
        throw validationFailure(kNothingToSend);
    }
    std::vector<std::string> attachmentIDs;
    if (request.image) {
        if (!request.clientAttachmentID || !isValidClientID(*request.clientAttachmentID)) {
            throw validationFailure(kBadAttachmentID);
        }
        validate(*request.image);
        checkCancellation(stop);
        const SupportAttachment attachment = service_->uploadSupportImage(
            UploadSupportImageRequest{*request.image, support::sha256Hex(request.image->data),
                                      *request.clientAttachmentID},
            stop);
        // An attachment in any other kind or state stops the send here, before a message can refer
        // to it.
        if (attachment.kind != "SCREENSHOT" ||
            (attachment.state != "READY" && attachment.state != "BOUND")) {
            throw validationFailure(kUploadNotReady);
        }
        attachmentIDs.push_back(attachment.id);
    }
    // Checked again because the upload may have taken long: a stop during it leaves the image
    // uploaded but sends no message.
    checkCancellation(stop);
    return {service_->sendSupportMessage(
        SendSupportMessageRequest{text, request.clientMessageID, std::move(attachmentIDs)}, stop)};
}

}  // namespace mirel::supportchat
