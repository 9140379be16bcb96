/*
 * Declares the account operations and a separate use case that copies the account identifier. Each
 * account operation takes a request and a stop token and returns the result type of that
 * operation. Copying goes through an abstract writer, so the platform's clipboard stays out of the
 * use case. Both classes hold their collaborator in a shared_ptr, so a copy of either one works
 * with the same service or writer, and their operations are const.
 */
#pragma once

#include <memory>
#include <stop_token>
#include <string>

#include "Mirel/Account/Service/AccountServicing.h"

namespace mirel::account {

class AccountIDClipboardWriting;

// The failure of copying the account identifier.
struct AccountIDCopyFailure : std::exception {
    enum class Code { invalidAccountID, clipboardUnavailable, cancelled };
    Code code;
    std::string message;
    bool retryable;
    // Independent of retryable: a writer can throw after it has already replaced the contents, so
    // the catcher needs to know whether the old text can still be counted on.
    bool clipboardMayHaveChanged;
    std::optional<std::string> suggestedAction;
    AccountIDCopyFailure(Code code, std::string message, bool retryable,
                         bool clipboardMayHaveChanged, std::optional<std::string> suggestedAction)
        : code(code),
          message(std::move(message)),
          retryable(retryable),
          clipboardMayHaveChanged(clipboardMayHaveChanged),
          suggestedAction(std::move(suggestedAction)) {}
    // The pointer belongs to message, so it is valid only while this exception lives and message
    // is left unchanged.
    const char* what() const noexcept override { return message.c_str(); }
};

// Replaces the clipboard's contents with a text (main thread in the application).
class AccountIDClipboardWriting {
public:
    virtual ~AccountIDClipboardWriting() = default;
    // With no return value, an exception is the sole sign of failure; a normal return counts as
    // written.
    virtual void writeText(const std::string& text) = 0;  // throws on failure
};

// Holds nothing but the shared writer, so it is cheap to pass by value, as the constructor of
// AccountUseCases does.
class CopyAccountIDUseCase {
public:
    explicit CopyAccountIDUseCase(std::shared_ptr<AccountIDClipboardWriting> writer);
    // Answers the identifier now on the clipboard; throws AccountIDCopyFailure.
    std::string execute(const std::string& accountID, std::stop_token stop) const;

private:
    std::shared_ptr<AccountIDClipboardWriting> writer_;
};

// The validating layer between the account model and the service: each operation checks its
// request locally in a fixed order, then cancellation, then forwards the request unchanged.
class AccountUseCases {
public:
    AccountUseCases(std::shared_ptr<AccountServicing> service, CopyAccountIDUseCase copyAccountID);

    // Dereferences without a check, so the object must have been built with a non-null service.
    // The reference carries no ownership, and calls made through it bypass the local checks of
    // this class.
    AccountServicing& service() const { return *service_; }
    // The reference is valid as long as this object is; copy the use case to keep it longer, since
    // the copy shares the writer.
    const CopyAccountIDUseCase& copyAccountIDUseCase() const { return copyAccountID_; }

    SendAccountEmailCodeResult sendEmailCode(const SendAccountEmailCodeRequest&,
                                             std::stop_token) const;
    LoginAccountResult login(const LoginAccountWithEmailCodeRequest&, std::stop_token) const;
    LoginAccountResult loginWithWechatTicket(const LoginAccountWithWechatTicketRequest&,
                                             std::stop_token) const;
    SendAccountBindingEmailCodeResult sendBindingEmailCode(
        const SendAccountBindingEmailCodeRequest&, std::stop_token) const;
    UpdateAccountConnectionsResult bindEmail(const BindAccountEmailRequest&, std::stop_token) const;
    UpdateAccountConnectionsResult bindWechat(const BindAccountWechatTicketRequest&,
                                              std::stop_token) const;
    UpdateAccountConnectionsResult unbindEmail(const UnbindAccountEmailRequest&,
                                               std::stop_token) const;
    UpdateAccountConnectionsResult unbindWechat(const UnbindAccountWechatRequest&,
                                                std::stop_token) const;
    UpdateAccountProfileResult updateProfile(const UpdateAccountProfileRequest&,
                                             std::stop_token) const;
    StartAccountWechatLoginResult startWechatLogin(const StartAccountWechatLoginRequest&,
                                                   std::stop_token) const;
    LogoutAccountResult logout(const LogoutAccountRequest&, std::stop_token) const;
    DeleteAccountResult deleteAccount(const DeleteAccountRequest&, std::stop_token) const;

    // The local checks, each throwing its AccountFailure.
    static void validateRequestID(const std::string& requestID);
    // Static like validateRequestID, so a caller can check a value without having a service or a
    // whole request.
    static void validateAvatar(const AccountAvatarUpload& avatar);

private:
    std::shared_ptr<AccountServicing> service_;
    CopyAccountIDUseCase copyAccountID_;
};

}  // namespace mirel::account
