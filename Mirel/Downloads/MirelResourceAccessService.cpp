/*
 * Turns the web service's answers about resources into checked values: the catalog, an
 * authorization decision, a download grant and preview image bytes. Each call checks what it puts
 * into a path, sends through the shared account client, decodes the envelope's data into a wire
 * payload, and compares the answer with the question before returning it; a preview skips the
 * envelope and is judged by status, content type and size instead. Catalog and preview also work
 * for guests, while authorizing and redeeming go through the client's authorized call. The only
 * state kept is the client pointer.
 */
#include "Mirel/Downloads/MirelResourceAccessService.h"

#include "Mirel/Account/Service/AccountFailure.h"
#include "Mirel/Account/Service/AccountTextRules.h"
#include "Mirel/Account/Service/MirelAccountHTTPClient.h"
#include "Mirel/Downloads/MirelResourceWirePayloads.h"
#include "Mirel/Downloads/ResourceAccessValidation.h"
#include "Mirel/Support/UnicodeText.h"

namespace mirel::downloads {

namespace {

using account::AccountFailure;
using account::HTTPResponse;
using account::MirelAccountHTTPClient;
using Code = AccountFailure::Code;
using Requirement = MirelAccountHTTPClient::AuthorizationRequirement;

// Only these two codes send the catalog back to a guest's request; a failure with any other code
// reaches the caller unchanged.
bool lapsedSignIn(const AccountFailure& failure) {
    return failure.code == Code::loginRequired || failure.code == Code::sessionExpired;
}

// The envelope's data read as one payload; unreadable data is the service's unreadable answer.
template <typename Payload>
Payload decodePayload(const HTTPResponse& response) {
    // Read outside the try, so a failure the service reports in its envelope reaches the caller
    // with its own code; only a payload of the wrong shape becomes invalidResponse.
    const scene::JSONValue data = MirelAccountHTTPClient::decodeEnvelope(response);
    try {
        return Payload::fromJSON(data);
    } catch (const account::MirelWireDecodingFailure&) {
        throw AccountFailure::invalidResponse();
    }
}

}  // namespace

MirelResourceAccessService::MirelResourceAccessService(
    std::shared_ptr<MirelAccountHTTPClient> client)
    : client_(std::move(client)) {}

bool MirelResourceAccessService::resourceCodeIsValidForDownload(std::string_view code) {
    // The one resource code rule, so that a code the catalog accepts is one the download takes.
    return ResourceAccessValidation::resourceCodeIsSafe(code);
}

std::string MirelResourceAccessService::validatedResourcePreview(
    std::string body, const std::optional<std::string>& contentType) {
    // The type is lowercased before the comparison, so "Image/PNG" passes, while a missing header
    // or "text/html" is refused even when bytes came with it.
    if (body.empty() || static_cast<std::int64_t>(body.size()) > kMaximumPreviewBytes ||
        !contentType ||
        !account::AccountTextRules::lowercased(*contentType).starts_with("image/")) {
        throw AccountFailure::invalidResponse();
    }
    return body;
}

ResourceAccessCatalogSnapshot MirelResourceAccessService::loadResourceAccessCatalog(
    std::stop_token stop) {
    const std::string& path = client_->configuration().endpoints().resourceCatalog;
    const auto send = [&](const std::optional<std::string>& token) {
        return client_->perform("GET", path, {}, std::nullopt, token, std::nullopt, stop);
    };
    // Without a token the guest request is the whole answer. The lookup stands outside the try
    // below, so a failure of the lookup itself is not turned into a guest catalog.
    if (!client_->token(Requirement::ifAvailable, stop)) {
        return decodePayload<MirelResourceCatalogPayload>(send(std::nullopt)).snapshot();
    }
    // Signed in: the client's refresh-and-repeat after a 401 (which reports a session refused
    // again); a sign-in that lapsed on the way is answered with the guest catalog.
    int sent = 0;
    HTTPResponse response;
    try {
        response = client_->sendAuthorized(
            [&](const std::string& token) {
                // Counts the sends, since the client decides whether to repeat: 1 means the first
                // answer was kept, 2 that a renewed token was tried.
                ++sent;
                return send(token);
            },
            stop);
        // The answer to the fresh token may say the sign-in lapsed too.
        if (sent > 1) {
            // The decoded value is dropped; the call is made for the failure it throws, which the
            // catch below can still turn into a guest request. At the final decode it would go
            // straight to the caller.
            MirelAccountHTTPClient::decodeEnvelope(response);
        }
    } catch (const AccountFailure& failure) {
        if (!lapsedSignIn(failure)) {
            throw;
        }
        response = send(std::nullopt);
    }
    return decodePayload<MirelResourceCatalogPayload>(response).snapshot();
}

ResourceAccessServiceAuthorizationDecision MirelResourceAccessService::authorizeResourceAccess(
    const ResourceAccessAuthorizationRequest& request, std::stop_token stop) {
    try {
        // Must run before the path is built, because the resource code is joined into it as it
        // stands.
        ResourceAccessValidation::validate(request);
    } catch (const std::exception&) {
        throw AccountFailure::invalidResponse("资源授权请求无效。");
    }
    const std::string body =
        MirelResourceAuthorizationBody{request.operation, request.requestID}.encoded();
    const std::string path = client_->configuration().endpoints().resourceAuthorization + "/" +
                             request.resourceCode + "/authorize";
    const HTTPResponse response =
        client_->performAuthorized("POST", path, {}, body, request.requestID, stop);
    const ResourceAccessServiceAuthorizationDecision decision =
        decodePayload<MirelResourceAuthorizationPayload>(response).decision();
    // The answer has to name the same resource and operation as the request; a decision about
    // something else is refused even when it is well formed in itself.
    if (decision.resourceCode != request.resourceCode || decision.operation != request.operation ||
        !resourceAuthorizationDecisionIsValid(decision, request)) {
        throw AccountFailure::invalidResponse();
    }
    return decision;
}

ResourceDownloadGrant MirelResourceAccessService::redeemResourceDownload(
    const std::string& resourceCode, const std::string& downloadCredential, std::stop_token stop) {
    // The code becomes part of the path and the credential part of the body, so both are checked
    // before anything is sent. The credential may have 160 user-perceived characters, not bytes.
    if (!resourceCodeIsValidForDownload(resourceCode) || downloadCredential.empty() ||
        support::graphemeClusterCount(downloadCredential) > 160) {
        throw AccountFailure::invalidResponse();
    }
    const std::string path = client_->configuration().endpoints().resourceAuthorization + "/" +
                             resourceCode + "/download";
    const HTTPResponse response = client_->performAuthorized(
        "POST", path, {}, MirelResourceDownloadBody{downloadCredential}.encoded(), std::nullopt,
        stop);
    ResourceDownloadGrant grant = decodePayload<MirelResourceDownloadPayload>(response).grant();
    // Only the resource code is compared here; the objects in the grant are checked by
    // MirelResourcePackageInstaller::install.
    if (grant.resourceCode != resourceCode) {
        throw AccountFailure::invalidResponse();
    }
    return grant;
}

std::string MirelResourceAccessService::loadResourcePreview(const std::string& path,
                                                            std::stop_token stop) {
    // Checked before a token is looked up, so a refused path causes no request and no renewal.
    if (!resourceServicePathIsSafe(path)) {
        throw AccountFailure::invalidResponse();
    }
    const auto send = [&](const std::optional<std::string>& token) {
        return client_->perform("GET", path, {}, std::nullopt, token, std::nullopt, stop,
                                kMaximumPreviewBytes);
    };
    // Signed in, with the client's refresh-and-repeat after a 401 (which reports a session
    // refused again); a guest without a token.
    HTTPResponse response = client_->token(Requirement::ifAvailable, stop)
                                ? client_->sendAuthorized(send, stop)
                                : send(std::nullopt);
    // A preview is plain bytes without an envelope, so the status has to be judged here; otherwise
    // an error page would be reported only as a wrong content type.
    if (response.status < 200 || response.status > 299) {
        throw MirelAccountHTTPClient::httpFailure(response);
    }
    return validatedResourcePreview(std::move(response.body), response.header("Content-Type"));
}

}  // namespace mirel::downloads
