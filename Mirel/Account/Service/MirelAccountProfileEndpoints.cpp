// The client's endpoints that change the signed-in account: its sign-in methods (email and
// WeChat), its profile and avatar, its deletion.

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include "Mirel/Account/Service/AccountFailure.h"
#include "Mirel/Account/Service/AccountServiceText.h"
#include "Mirel/Account/Service/AccountTextRules.h"
#include "Mirel/Account/Service/MirelAccountHTTPClient.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"
#include "Mirel/Support/UUID.h"
#include "Mirel/Support/UnicodeText.h"

namespace mirel::account {

namespace {

using Code = AccountFailure::Code;

// The largest avatar image the service may answer with.
constexpr std::int64_t kMaximumAvatarBytes = 10485760;

// A failure after which the change may or may not have been made.
bool leavesOutcomeUncertain(const AccountFailure& failure) {
    // An unreachable server or a stop can come after the request was already delivered, and an
    // unreadable answer may belong to a change that went through. Other codes pass as definite
    // refusals.
    return failure.code == Code::serverUnavailable || failure.code == Code::invalidResponse ||
           failure.code == Code::cancelled;
}

AccountFailure unknownOutcome(const char* messageKey, const AccountFailure& cause,
                              const char* actionKey) {
    // The cause's message and code are replaced, but its retry delay is kept for the caller.
    return AccountFailure(Code::commitOutcomeUnknown, accountServiceText(messageKey), false, true,
                          cause.retryAfterSeconds, accountServiceText(actionKey));
}

// Runs `commit`; a failure that leaves its outcome uncertain becomes commitOutcomeUnknown.
template <typename Commit>
auto withKnownOutcome(const char* messageKey, const char* actionKey, Commit&& commit) {
    try {
        return commit();
    } catch (const AccountFailure& failure) {
        // Only an AccountFailure with an uncertain code is translated. The bare `throw` below
        // passes a definite refusal on as the same exception object, and other exception types are
        // not caught at all.
        if (leavesOutcomeUncertain(failure)) {
            throw unknownOutcome(messageKey, failure, actionKey);
        }
        throw;
    }
}

// Gives the first non-empty part of the Content-Type, trimmed and in lower case: "Image/PNG;
// charset=x" gives "image/png", and ";image/png" skips the empty part before the semicolon. A
// missing header gives an empty string, which the avatar check refuses.
std::string mediaTypeOf(const HTTPResponse& response) {
    std::string value = response.header("Content-Type").value_or("");
    std::string_view view = value;
    while (true) {
        const std::size_t semicolon = view.find(';');
        std::string_view part = view.substr(0, semicolon);
        // The last part has no semicolon after it and is returned even when empty, which ends the
        // loop.
        if (!part.empty() || semicolon == std::string_view::npos) {
            return AccountTextRules::lowercased(support::trimmingWhitespaceAndNewlines(part));
        }
        view.remove_prefix(semicolon + 1);
    }
}

// One still JPEG, PNG or WebP image within the size limits.
bool isAcceptableAvatar(const std::string& body, const std::string& mediaType) {
    // The cheap checks come first, so an unwanted type or an oversized body is refused before Qt
    // looks at the bytes.
    if ((mediaType != "image/jpeg" && mediaType != "image/png" && mediaType != "image/webp") ||
        body.empty() || body.size() > kMaximumAvatarBytes) {
        return false;
    }
    QByteArray bytes = QByteArray::fromStdString(body);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Qt reports 0 images for a format without animation, so the test below accepts 0 as well as 1
    // and refuses 2 or more.
    const int frames = reader.imageCount();
    const QSize size = reader.size();
    // The side and area limits are separate: 8000 x 5000 is exactly 40000000 pixels and passes,
    // while 8192 x 8192 is 67108864 and fails although each side is allowed. The width is widened
    // before the multiplication so the product is computed in 64 bits.
    return reader.canRead() && frames <= 1 && size.isValid() && size.width() >= 1 &&
           size.height() >= 1 && size.width() <= 8192 && size.height() <= 8192 &&
           static_cast<std::int64_t>(size.width()) * size.height() <= 40000000;
}

}  // namespace

MirelAccountHTTPClient::AccountChangeOutcome MirelAccountHTTPClient::commitAccountChange(
    const AccountChange& change, std::stop_token stop) {
    // Only the change itself runs under `withKnownOutcome`. A false answer does not throw: the
    // user is still read back, and `changed` tells the caller.
    const bool changed = withKnownOutcome(change.outcomeUnknown, change.outcomeAction, [&] {
        return MirelServiceTransport::decodeData(send(change.call, stop), decodeBooleanPayload);
    });
    std::optional<StoredAccountSessionSnapshot> snapshot;
    AccountUser user;
    // From here the service has answered the change, so any AccountFailure, whatever its code,
    // means only that the new state could not be read. A plain network error would suggest that
    // nothing was submitted.
    try {
        snapshot = credentials_.loadStoredSession();
        // The stored email is a fallback only if the change asks for it and a stored session
        // exists; otherwise an account without an email stays without one.
        user = fetchCurrentUser(
            change.keepStoredEmail && snapshot ? snapshot->metadata.email : std::nullopt, stop);
    } catch (const AccountFailure& failure) {
        throw unknownOutcome(change.readBackFailed, failure, change.readBackAction);
    }
    credentials_.rememberUser(user, snapshot);
    return {std::move(user), changed};
}

SendAccountBindingEmailCodeResult MirelAccountHTTPClient::sendBindingEmailCode(
    const SendAccountBindingEmailCodeRequest& request, std::stop_token stop) {
    const std::string email = AccountTextRules::normalizedEmailText(request.email);
    // The normalized address is both sent and returned, so the result names the address the code
    // was requested for. The code counts as valid for 300 seconds.
    return sendCode({"POST", configuration().endpoints().bindingEmailCode,
                     jsonBody({{"email", email}}), request.requestID, true},
                    email, request.requestID, 300, stop);
}

UpdateAccountConnectionsResult MirelAccountHTTPClient::changeConnection(ServiceCall call,
                                                                        const char* outcomeUnknown,
                                                                        std::stop_token stop) {
    // The callers leave this flag at its default of false; setting it here makes each connection
    // change carry the session's token.
    call.authorized = true;
    // Copied before `call` is moved into the change below, since the result needs it afterwards.
    const std::string requestID = call.idempotencyKey.value_or("");
    // `keepStoredEmail` is left false. After an unbind the service's user may have no email, and
    // falling back to the stored one would bring the removed address back.
    AccountChangeOutcome outcome = commitAccountChange(
        {std::move(call), outcomeUnknown, "account.service.recheckConnection",
         "account.service.connectionSubmittedUnread", "account.service.recheckConnection"},
        stop);
    return {std::move(outcome.user), requestID, outcome.changed};
}

UpdateAccountConnectionsResult MirelAccountHTTPClient::bindEmail(
    const BindAccountEmailRequest& request, std::stop_token stop) {
    const std::string email = AccountTextRules::normalizedEmailText(request.email);
    return changeConnection(
        {"POST", configuration().endpoints().emailBinding,
         jsonBody({{"email", email}, {"code", request.code}}), request.requestID},
        "account.service.emailBindingUnknown", stop);
}

UpdateAccountConnectionsResult MirelAccountHTTPClient::unbindEmail(
    const UnbindAccountEmailRequest& request, std::stop_token stop) {
    return changeConnection(
        {"DELETE", configuration().endpoints().emailBinding, std::nullopt, request.requestID},
        "account.service.emailUnbindingUnknown", stop);
}

UpdateAccountConnectionsResult MirelAccountHTTPClient::bindWechat(
    const BindAccountWechatTicketRequest& request, std::stop_token stop) {
    return changeConnection({"POST", configuration().endpoints().wechatBinding,
                             jsonBody({{"ticket", request.ticket}}), request.requestID},
                            "account.service.wechatBindingUnknown", stop);
}

UpdateAccountConnectionsResult MirelAccountHTTPClient::unbindWechat(
    const UnbindAccountWechatRequest& request, std::stop_token stop) {
    return changeConnection(
        {"DELETE", configuration().endpoints().wechatUnbinding, std::nullopt, request.requestID},
        "account.service.wechatUnbindingUnknown", stop);
}

UpdateAccountProfileResult MirelAccountHTTPClient::updateProfile(
    const UpdateAccountProfileRequest& request, std::stop_token stop) {
    scene::JSONObject body{{"nickname", scene::JSONValue(support::trimmingWhitespaceAndNewlines(
                                            request.displayName))}};
    // The upload comes first because the profile body needs the key it returns. If it fails, the
    // exception leaves before the PUT and the profile is untouched; without an avatar the body has
    // no `avatarKey` member.
    if (request.avatar) {
        body.set("avatarKey",
                 scene::JSONValue(uploadAvatar(*request.avatar, request.requestID, stop)));
    }
    // A stop noticed here is a plain cancellation, because the profile change has not been sent.
    // Once inside `commitAccountChange`, the same stop would be reported as an unknown outcome.
    if (stop.stop_requested()) {
        throw AccountFailure::cancelled();
    }
    // The final `true` sets `keepStoredEmail`: a nickname or avatar change does not touch the
    // email, so the stored one may stand in if the service leaves it out.
    AccountChangeOutcome outcome = commitAccountChange(
        {{"PUT", configuration().endpoints().currentUser,
          scene::LosslessJSONValueCodec::encode(scene::JSONValue(std::move(body))),
          request.requestID, true},
         "account.service.profileUpdateUnknown",
         "account.service.recheckProfileFirst",
         "account.service.profileSubmittedUnread",
         "account.service.recheckProfile",
         true},
        stop);
    return {std::move(outcome.user), request.requestID, outcome.changed};
}

std::string MirelAccountHTTPClient::uploadAvatar(const AccountAvatarUpload& upload,
                                                 const std::string& requestID,
                                                 std::stop_token stop) {
    // A fresh UUID keeps the boundary from turning up in the image bytes, where it would end the
    // part early. The same string has to appear in the Content-Type header below.
    const std::string boundary = "MirelAvatar-" + support::makeUUIDString();
    std::string body =
        "--" + boundary + "\r\n" + "Content-Disposition: form-data; name=\"file\"; filename=\"" +
        upload.fileName + "\"\r\n" + "Content-Type: " + upload.contentType + "\r\n\r\n";
    body += upload.data;
    body += "\r\n--" + boundary + "--\r\n";
    const std::string url =
        configuration().url(configuration().endpoints().fileUpload, {{"type", "avatar"}});

    constexpr const char* kLost = "account.service.avatarUploadUnknown";
    constexpr const char* kChooseLater = "account.service.chooseAvatarLater";
    // A transfer that went wrong may still have stored the file.
    const AccountFailure lost = unknownOutcome(kLost, AccountFailure::cancelled(), kChooseLater);
    // The three transfer failures share one value, so whichever way the transfer breaks, the
    // caller is told that the upload's outcome is unknown.
    const MirelServiceTransport::TransferFailures failures{lost, lost, lost};
    // This call stands outside `withKnownOutcome`: transfer failures already carry the right code,
    // and a failure to obtain a token keeps its own meaning.
    const HTTPResponse response = credentials_.sendAuthorized(
        [&](const std::string& token) {
            HTTPRequest request = transport_.request("POST", url);
            request.headers.emplace_back("Accept", "application/json");
            request.headers.emplace_back("Content-Type",
                                         "multipart/form-data; boundary=" + boundary);
            request.headers.emplace_back("Authorization", "Bearer " + token);
            request.headers.emplace_back("X-Request-ID", requestID);
            // Copied, not moved, because the lambda runs again after a 401 and needs the whole
            // body a second time.
            request.body = body;
            return transport_.send(request, stop, failures);
        },
        stop);
    // The file may be stored even if its answer cannot be read, so an invalid envelope or file key
    // also becomes an unknown outcome.
    return withKnownOutcome(kLost, kChooseLater, [&] {
        return MirelServiceTransport::decodeData(response, [](const scene::JSONValue& data) {
            return MirelFileUploadPayload::fromJSON(data).validatedFileKey();
        });
    });
}

LoadAccountAvatarResult MirelAccountHTTPClient::loadAvatar(const LoadAccountAvatarRequest& request,
                                                           std::stop_token stop) {
    // The download carries the session's token, so the address must be one the configuration
    // accepts, and in exactly the form given. An address that `avatarURL` would return altered is
    // refused before any request is made.
    const std::optional<std::string> accepted = configuration().avatarURL(request.avatarURL);
    if (!accepted || *accepted != request.avatarURL) {
        throw AccountFailure::invalidResponse(
            accountServiceText("account.service.invalidAvatarAddress"));
    }
    const AccountFailure invalidImage =
        AccountFailure::invalidResponse(accountServiceText("account.service.invalidAvatarImage"));
    // Reading an avatar changes nothing on the service, so unlike the upload these failures keep
    // distinct meanings, and a cancellation stays a cancellation.
    const MirelServiceTransport::TransferFailures failures{
        AccountFailure::cancelled(), invalidImage,
        AccountFailure(Code::serverUnavailable,
                       accountServiceText("account.service.avatarUnreachable"), true, true,
                       std::nullopt, accountServiceText("account.service.checkConnection"))};
    HTTPResponse response = credentials_.sendAuthorized(
        [&](const std::string& token) {
            HTTPRequest download = transport_.request("GET", *accepted);
            // The limit goes with the request as well as being checked on the finished body by
            // `isAcceptableAvatar`.
            download.maximumResponseBytes = kMaximumAvatarBytes;
            download.headers.emplace_back("Accept", "image/jpeg,image/png,image/webp");
            download.headers.emplace_back("Authorization", "Bearer " + token);
            return transport_.send(download, stop, failures);
        },
        stop);
    // A successful answer is the raw image rather than a JSON envelope, so the status is checked
    // here instead of by `decodeData`. Otherwise an error page would be reported as an invalid
    // image.
    if (response.status < 200 || response.status > 299) {
        throw httpFailure(response);
    }
    const std::string mediaType = mediaTypeOf(response);
    if (!isAcceptableAvatar(response.body, mediaType)) {
        throw invalidImage;
    }
    return {*accepted, std::move(response.body), mediaType};
}

DeleteAccountResult MirelAccountHTTPClient::deleteAccount(const DeleteAccountRequest& request,
                                                          std::stop_token stop) {
    const ServiceCall call{"DELETE", configuration().endpoints().account, std::nullopt,
                           request.requestID, true};
    const bool deleted = withKnownOutcome(
        "account.service.deletionUnknown", "account.service.recheckDeletion",
        [&] { return MirelServiceTransport::decodeData(send(call, stop), decodeBooleanPayload); });
    // Thrown outside `withKnownOutcome` on purpose: the same invalidResponse code inside it would
    // become an unknown outcome, although the service has clearly answered that nothing was
    // deleted.
    if (!deleted) {
        throw AccountFailure::invalidResponse(accountServiceText("account.service.notDeleted"));
    }
    bool cleared = true;
    // The account is already gone, so a failed local cleanup must not make the deletion look
    // failed. It is reported through the result's last member instead, and the local session is
    // left alone on the earlier failure paths.
    try {
        credentials_.clearLocalSession();
    } catch (const std::exception&) {
        cleared = false;
    }
    return {request.requestID, true, cleared};
}

}  // namespace mirel::account
