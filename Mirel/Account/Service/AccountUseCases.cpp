/*
 * Checks account requests locally before handing them to the service, so a malformed one fails
 * without a service call. Each AccountUseCases operation validates the request ID first, then any
 * fields of its own, and asks the stop token last, just before the call; a request that is both
 * invalid and cancelled therefore reports the invalid field. The request goes on as received,
 * together with the stop token. CopyAccountIDUseCase stands apart: it looks at cancellation first
 * and writes to a clipboard instead of calling the service.
 */
#include "Mirel/Account/Service/AccountUseCases.h"

#include "Mirel/Account/Service/AccountFailure.h"
#include "Mirel/Account/Service/AccountTextRules.h"
#include "Mirel/Support/UnicodeText.h"

namespace mirel::account {

using Code = AccountFailure::Code;

namespace {

// normalizedEmail serves purely as a test here; its result is dropped and the request keeps the
// address as the caller gave it.
void checkEmail(const std::string& email) {
    if (!AccountTextRules::normalizedEmail(email)) {
        throw AccountFailure(Code::invalidEmail, "请输入有效的邮箱地址。", false);
    }
}

void checkCode(const std::string& code) {
    if (!AccountTextRules::isVerificationCode(code)) {
        throw AccountFailure(Code::invalidVerificationCode, "请输入 6 位邮箱验证码。", false);
    }
}

// A ticket of the wrong shape is reported as sessionExpired. The message comes from the caller
// because signing in and binding word the way back differently.
void checkTicket(const std::string& ticket, const char* message) {
    if (!AccountTextRules::isOpaqueToken(ticket)) {
        throw AccountFailure(Code::sessionExpired, message, false);
    }
}

void checkCancelled(const std::stop_token& stop) {
    if (stop.stop_requested()) {
        throw AccountFailure::cancelled();
    }
}

}  // namespace

CopyAccountIDUseCase::CopyAccountIDUseCase(std::shared_ptr<AccountIDClipboardWriting> writer)
    : writer_(std::move(writer)) {}

std::string CopyAccountIDUseCase::execute(const std::string& accountID,
                                          std::stop_token stop) const {
    using Failure = AccountIDCopyFailure;
    // The token is read once, so a stop that arrives during the write does not undo the copy.
    if (stop.stop_requested()) {
        throw Failure(Failure::Code::cancelled, "复制用户 ID 已取消。", true, false,
                      "需要时重新点击复制。");
    }
    if (!AccountTextRules::isCanonicalSnowflake(accountID)) {
        throw Failure(Failure::Code::invalidAccountID, "用户 ID 无效，无法复制。", false, false,
                      "重新登录 Mirel 后再试。");
    }
    try {
        // A missing writer becomes an exception inside the try, so it ends as clipboardUnavailable
        // just like a failing write.
        if (!writer_) {
            throw std::runtime_error("no clipboard");
        }
        writer_->writeText(accountID);
    } catch (const std::exception&) {
        throw Failure(Failure::Code::clipboardUnavailable, "暂时无法复制用户 ID。", true, true,
                      "请再次点击复制。");
    }
    return accountID;
}

// The service must not be null: the operations dereference it without a check.
AccountUseCases::AccountUseCases(std::shared_ptr<AccountServicing> service,
                                 CopyAccountIDUseCase copyAccountID)
    : service_(std::move(service)), copyAccountID_(std::move(copyAccountID)) {}

void AccountUseCases::validateRequestID(const std::string& requestID) {
    if (!AccountTextRules::isValidRequestID(requestID)) {
        throw AccountFailure(Code::invalidArgument, "请求标识无效，请重试。", false);
    }
}

// Goes from type, size and extension to the file name, the bytes and last the optional dimensions.
// Type and extension are compared on lower-cased copies, so "Photo.JPG" with "IMAGE/JPEG" passes.
void AccountUseCases::validateAvatar(const AccountAvatarUpload& avatar) {
    const AccountFailure unsafe(Code::invalidArgument, "头像需要是 5 MB 以内的安全 JPEG 图片。",
                                false);
    const std::string type = AccountTextRules::lowercased(avatar.contentType);
    const std::string name = AccountTextRules::lowercased(avatar.fileName);
    const std::string& data = avatar.data;
    // 5242880 is 5 × 1024 × 1024; data of exactly that size passes.
    if (type != "image/jpeg" || data.empty() || data.size() > 5242880 ||
        !(name.ends_with(".jpg") || name.ends_with(".jpeg"))) {
        throw unsafe;
    }
    const std::optional<std::size_t> nameLength =
        support::wellFormedGraphemeClusterCount(avatar.fileName);
    // The accepted characters include no slash, backslash or space, so a name that carries a path
    // is refused.
    if (!nameLength || *nameLength < 1 || *nameLength > 96 ||
        !support::consistsOfAlphanumericsOr(avatar.fileName, "._-")) {
        throw unsafe;
    }
    auto byte = [&data](std::size_t index) { return static_cast<unsigned char>(data[index]); };
    // A JPEG stream opens with FF D8, followed by the FF of the next marker, and closes with FF
    // D9. The length test has to come first because byte() indexes without a bounds check. Only
    // these edges are looked at; the image is not decoded.
    if (data.size() < 4 || byte(0) != 0xFF || byte(1) != 0xD8 || byte(2) != 0xFF ||
        byte(data.size() - 2) != 0xFF || byte(data.size() - 1) != 0xD9) {
        throw unsafe;
    }
    // Both dimensions or neither: past this test, a present width guarantees that the height can
    // be read too.
    if (avatar.pixelWidth.has_value() != avatar.pixelHeight.has_value()) {
        throw AccountFailure(Code::invalidArgument, "头像尺寸信息不完整。", false);
    }
    if (avatar.pixelWidth) {
        const std::int64_t width = *avatar.pixelWidth;
        const std::int64_t height = *avatar.pixelHeight;
        // The area is capped as well as the sides: 4000 × 4000 = 16000000 passes, 4096 × 4096 =
        // 16777216 fails. The side limits are tested first, so the product stays far from
        // overflowing.
        if (width < 128 || width > 4096 || height < 128 || height > 4096 ||
            width * height > 16000000) {
            throw AccountFailure(Code::invalidArgument, "头像尺寸需要在 128 到 4096 像素之间。",
                                 false);
        }
    }
}

SendAccountEmailCodeResult AccountUseCases::sendEmailCode(
    const SendAccountEmailCodeRequest& request, std::stop_token stop) const {
    validateRequestID(request.requestID);
    checkEmail(request.email);
    checkCancelled(stop);
    return service_->sendEmailCode(request, stop);
}

LoginAccountResult AccountUseCases::login(const LoginAccountWithEmailCodeRequest& request,
                                          std::stop_token stop) const {
    validateRequestID(request.requestID);
    // Address before code: when both are wrong, the e-mail failure is the one raised.
    checkEmail(request.email);
    checkCode(request.code);
    checkCancelled(stop);
    return service_->login(request, stop);
}

LoginAccountResult AccountUseCases::loginWithWechatTicket(
    const LoginAccountWithWechatTicketRequest& request, std::stop_token stop) const {
    validateRequestID(request.requestID);
    // Only the ticket's shape can be judged here; whether it is still valid is for the service to
    // answer.
    checkTicket(request.ticket, "微信登录已过期，请重新发起。");
    checkCancelled(stop);
    return service_->loginWithWechatTicket(request, stop);
}

SendAccountBindingEmailCodeResult AccountUseCases::sendBindingEmailCode(
    const SendAccountBindingEmailCodeRequest& request, std::stop_token stop) const {
    validateRequestID(request.requestID);
    checkEmail(request.email);
    checkCancelled(stop);
    return service_->sendBindingEmailCode(request, stop);
}

UpdateAccountConnectionsResult AccountUseCases::bindEmail(const BindAccountEmailRequest& request,
                                                          std::stop_token stop) const {
    validateRequestID(request.requestID);
    checkEmail(request.email);
    checkCode(request.code);
    checkCancelled(stop);
    return service_->bindEmail(request, stop);
}

UpdateAccountConnectionsResult AccountUseCases::bindWechat(
    const BindAccountWechatTicketRequest& request, std::stop_token stop) const {
    validateRequestID(request.requestID);
    checkTicket(request.ticket, "微信授权已过期，请重新扫码。");
    checkCancelled(stop);
    return service_->bindWechat(request, stop);
}

UpdateAccountConnectionsResult AccountUseCases::unbindEmail(
    const UnbindAccountEmailRequest& request, std::stop_token stop) const {
    // Nothing but the request ID is checked locally, as in unbindWechat, startWechatLogin, logout
    // and deleteAccount.
    validateRequestID(request.requestID);
    checkCancelled(stop);
    return service_->unbindEmail(request, stop);
}

UpdateAccountConnectionsResult AccountUseCases::unbindWechat(
    const UnbindAccountWechatRequest& request, std::stop_token stop) const {
    validateRequestID(request.requestID);
    checkCancelled(stop);
    return service_->unbindWechat(request, stop);
}

UpdateAccountProfileResult AccountUseCases::updateProfile(
    const UpdateAccountProfileRequest& request, std::stop_token stop) const {
    validateRequestID(request.requestID);
    const std::string name = support::trimmingWhitespaceAndNewlines(request.displayName);
    // Counted after trimming, so " A " has 1 character and is refused. The trimmed copy is used
    // for this check alone.
    const std::optional<std::size_t> length = support::wellFormedGraphemeClusterCount(name);
    if (!length || *length < 2 || *length > 20) {
        throw AccountFailure(Code::invalidArgument, "昵称需要包含 2 到 20 个字符。", false);
    }
    // An absent avatar skips the check, so a request that carries just a name can pass.
    if (request.avatar) {
        validateAvatar(*request.avatar);
    }
    checkCancelled(stop);
    return service_->updateProfile(request, stop);
}

StartAccountWechatLoginResult AccountUseCases::startWechatLogin(
    const StartAccountWechatLoginRequest& request, std::stop_token stop) const {
    validateRequestID(request.requestID);
    checkCancelled(stop);
    return service_->startWechatLogin(request, stop);
}

LogoutAccountResult AccountUseCases::logout(const LogoutAccountRequest& request,
                                            std::stop_token stop) const {
    validateRequestID(request.requestID);
    checkCancelled(stop);
    return service_->logout(request, stop);
}

DeleteAccountResult AccountUseCases::deleteAccount(const DeleteAccountRequest& request,
                                                   std::stop_token stop) const {
    validateRequestID(request.requestID);
    // The last point where a stop keeps the deletion from reaching the service; from here on the
    // service has to observe the token itself.
    checkCancelled(stop);
    return service_->deleteAccount(request, stop);
}

}  // namespace mirel::account
