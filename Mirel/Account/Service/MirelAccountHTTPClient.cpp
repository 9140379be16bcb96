#include "Mirel/Account/Service/MirelAccountHTTPClient.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include <cerrno>
#include <charconv>
#include <thread>

#include "Mirel/Account/Service/AccountFailure.h"
#include "Mirel/Account/Service/AccountTextRules.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"
#include "Mirel/Support/FileDescriptor.h"
#include "Mirel/Support/UUID.h"
#include "Mirel/Support/UnicodeText.h"

namespace mirel::account {

using Code = AccountFailure::Code;

namespace {

constexpr const char* kRecheckConnection = "刷新账户资料确认结果，请勿直接重复操作。";
// The largest avatar image the service may answer with.
constexpr std::int64_t kMaximumAvatarBytes = 10485760;

bool isSessionEnding(const AccountFailure& failure) {
    return failure.code == Code::sessionExpired || failure.code == Code::loginRequired;
}

bool isOutcomeUncertain(const AccountFailure& failure) {
    return failure.code == Code::serverUnavailable || failure.code == Code::invalidResponse ||
           failure.code == Code::cancelled;
}

AccountFailure unknownOutcome(std::string message, const AccountFailure& cause,
                              std::string action) {
    return AccountFailure(Code::commitOutcomeUnknown, std::move(message), false, true,
                          cause.retryAfterSeconds, std::move(action));
}

AccountFailure refreshLockFailure() {
    return AccountFailure(Code::keychainUnavailable, "无法安全协调登录刷新。", true, true,
                          std::nullopt, "关闭其他 Mirel 进程后重试。");
}

std::string encodeJSON(std::initializer_list<std::pair<const char*, std::string>> members) {
    scene::JSONObject object;
    for (const auto& [key, value] : members) {
        object.set(key, scene::JSONValue(value));
    }
    return scene::LosslessJSONValueCodec::encode(scene::JSONValue(std::move(object)));
}

// "AccountSessionRefresh.lock": held from before the stored secret is read until the rotated
// one is persisted, so processes sharing the session exchange the refresh token one at a time.
class RefreshLock {
public:
    explicit RefreshLock(const std::filesystem::path& folder) {
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        if (error && !std::filesystem::is_directory(folder)) {
            throw refreshLockFailure();
        }
        const std::filesystem::path path = folder / "AccountSessionRefresh.lock";
        descriptor_ = support::FileDescriptor(
            ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
        struct stat status {};
        if (!descriptor_ || ::fstat(descriptor_.get(), &status) != 0 ||
            status.st_uid != ::getuid() || status.st_nlink != 1 || !S_ISREG(status.st_mode) ||
            ::fchmod(descriptor_.get(), 0600) != 0) {
            throw refreshLockFailure();
        }
        int result = 0;
        do {
            result = ::flock(descriptor_.get(), LOCK_EX);
        } while (result != 0 && errno == EINTR);
        if (result != 0) {
            throw refreshLockFailure();
        }
    }
    ~RefreshLock() { ::flock(descriptor_.get(), LOCK_UN); }
    RefreshLock(const RefreshLock&) = delete;
    RefreshLock& operator=(const RefreshLock&) = delete;

private:
    support::FileDescriptor descriptor_;
};

bool isUnreservedFormByte(unsigned char byte) {
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
           (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' || byte == '~';
}

std::string percentEncode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    for (unsigned char byte : text) {
        if (isUnreservedFormByte(byte)) {
            encoded.push_back(static_cast<char>(byte));
        } else {
            encoded.push_back('%');
            encoded.push_back(kHex[byte >> 4]);
            encoded.push_back(kHex[byte & 0x0F]);
        }
    }
    return encoded;
}

std::string mediaTypeOf(const HTTPResponse& response) {
    std::string value = response.header("Content-Type").value_or("");
    std::string_view view = value;
    while (true) {
        const std::size_t semicolon = view.find(';');
        std::string_view part = view.substr(0, semicolon);
        if (!part.empty() || semicolon == std::string_view::npos) {
            return AccountTextRules::lowercased(support::trimmingWhitespaceAndNewlines(part));
        }
        view.remove_prefix(semicolon + 1);
    }
}

}  // namespace

struct MirelAccountHTTPClient::RefreshFlight {
    std::stop_source stop;
    std::promise<SessionRefresh> promise;
    std::shared_future<SessionRefresh> future = promise.get_future().share();
};

const HTTPHeaders& mirelProductHeaders() {
    static const HTTPHeaders headers = {
        {"X-VEXA-Product", "mirel"},
        {"X-VEXA-Entry-Source", "mirel_desktop"},
        {"X-VEXA-Channel", "direct"},
    };
    return headers;
}

MirelAccountHTTPClient::MirelAccountHTTPClient(
    MirelServiceConfiguration configuration, std::shared_ptr<HTTPTransporting> transport,
    std::shared_ptr<AccountSessionSecretStoring> secretStore,
    std::shared_ptr<AccountSessionMetadataStoring> metadataStore, std::filesystem::path lockFolder)
    : configuration_(std::move(configuration)),
      transport_(std::move(transport)),
      secretStore_(std::move(secretStore)),
      metadataStore_(std::move(metadataStore)),
      lockFolder_(std::move(lockFolder)) {}

MirelAccountHTTPClient::~MirelAccountHTTPClient() = default;

// Request core -------------------------------------------------------------------------------

HTTPRequest MirelAccountHTTPClient::baseRequest(const std::string& method,
                                                const std::string& url) const {
    HTTPRequest request;
    request.method = method;
    request.url = url;
    request.timeoutSeconds = configuration_.requestTimeout();
    request.headers = mirelProductHeaders();
    return request;
}

HTTPResponse MirelAccountHTTPClient::perform(const std::string& method, const std::string& path,
                                             const QueryItems& queryItems,
                                             const std::optional<std::string>& body,
                                             const std::optional<std::string>& bearerToken,
                                             const std::optional<std::string>& idempotencyKey,
                                             std::stop_token stop,
                                             std::int64_t maximumResponseBytes) {
    if (stop.stop_requested()) {
        throw AccountFailure::cancelled();
    }
    HTTPRequest request = baseRequest(method, configuration_.url(path, queryItems));
    request.maximumResponseBytes = maximumResponseBytes;
    request.body = body;
    request.headers.emplace_back("Accept", "application/json");
    if (body) {
        request.headers.emplace_back("Content-Type", "application/json");
    }
    if (bearerToken) {
        request.headers.emplace_back("Authorization", "Bearer " + *bearerToken);
    }
    if (idempotencyKey) {
        request.headers.emplace_back("Idempotency-Key", *idempotencyKey);
        request.headers.emplace_back("X-Request-ID", *idempotencyKey);
    }
    try {
        return transport_->send(request, stop);
    } catch (const HTTPTransportFailure& failure) {
        if (failure.kind == HTTPTransportFailure::Kind::cancelled) {
            throw AccountFailure::cancelled();
        }
        if (failure.kind == HTTPTransportFailure::Kind::responseTooLarge) {
            throw AccountFailure::invalidResponse();
        }
        throw AccountFailure(Code::serverUnavailable, "暂时无法连接 Mirel 账户服务。", true, true,
                             std::nullopt, "检查网络连接后重试。");
    }
}

HTTPResponse MirelAccountHTTPClient::performAuthorized(
    const std::string& method, const std::string& path, const QueryItems& queryItems,
    const std::optional<std::string>& body, const std::optional<std::string>& idempotencyKey,
    std::stop_token stop, std::int64_t maximumResponseBytes) {
    const std::string token = requiredToken(stop);
    HTTPResponse response =
        perform(method, path, queryItems, body, token, idempotencyKey, stop, maximumResponseBytes);
    if (response.status != 401) {
        return response;
    }
    const std::string fresh = refreshAuthorizedAccessToken(token, stop);
    return perform(method, path, queryItems, body, fresh, idempotencyKey, stop,
                   maximumResponseBytes);
}

scene::JSONValue MirelAccountHTTPClient::decodeEnvelope(const HTTPResponse& response) {
    if (response.status < 200 || response.status > 299) {
        throw httpFailure(response);
    }
    MirelServerEnvelope envelope;
    try {
        envelope = MirelServerEnvelope::decode(response.body);
    } catch (const MirelWireDecodingFailure&) {
        throw AccountFailure::invalidResponse();
    }
    if (!envelope.code.isSuccess()) {
        throw businessFailure(envelope.responseMessage());
    }
    if (!envelope.data) {
        throw AccountFailure::invalidResponse();
    }
    return *envelope.data;
}

AccountFailure MirelAccountHTTPClient::businessFailure(const std::optional<std::string>& message) {
    std::string text = message.value_or("Mirel 账户服务拒绝了请求。");
    if (text.find("频繁") != std::string::npos || text.find("上限") != std::string::npos) {
        return AccountFailure(Code::rateLimited, std::move(text), true, true, std::nullopt,
                              "等待后重试。");
    }
    if (text.find("已被其他账号绑定") != std::string::npos) {
        return AccountFailure(Code::conflict, std::move(text), false);
    }
    return AccountFailure(Code::invalidArgument, std::move(text), false);
}

AccountFailure MirelAccountHTTPClient::httpFailure(const HTTPResponse& response) {
    std::optional<std::string> text;
    if (std::optional<MirelServerErrorPayload> payload =
            MirelServerErrorPayload::decode(response.body)) {
        text = payload->responseMessage();
    }
    Code code = Code::serverUnavailable;
    bool retryable = false;
    switch (response.status) {
        case 400:
            code = Code::invalidArgument;
            break;
        case 401:
        case 424:
            code = Code::sessionExpired;
            break;
        case 403:
            code = Code::permissionDenied;
            break;
        case 404:
            code = Code::serviceDisabled;
            break;
        case 409:
            code = Code::conflict;
            break;
        case 429:
            code = Code::rateLimited;
            retryable = true;
            break;
        default:
            retryable = response.status >= 500;
            break;
    }
    std::optional<std::string> action;
    if (retryable) {
        action = "稍后重试。";
    }
    return AccountFailure(code, text.value_or("Mirel 账户服务请求失败。"), retryable, true,
                          retryAfter(response), action);
}

std::optional<std::int64_t> MirelAccountHTTPClient::retryAfter(const HTTPResponse& response) {
    std::optional<std::string> value = response.header("Retry-After");
    if (!value || value->empty()) {
        return std::nullopt;
    }
    std::string_view text = *value;
    if (text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') {
            return std::nullopt;
        }
    }
    if (text.empty()) {
        return std::nullopt;
    }
    std::int64_t seconds = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return std::clamp<std::int64_t>(seconds, 0, 3600);
}

// Tokens -------------------------------------------------------------------------------------

std::optional<std::string> MirelAccountHTTPClient::token(AuthorizationRequirement requirement,
                                                         std::stop_token stop) {
    switch (requirement) {
        case AuthorizationRequirement::anonymous:
            return std::nullopt;
        case AuthorizationRequirement::required:
            return requiredToken(stop);
        case AuthorizationRequirement::ifAvailable:
            try {
                return requiredToken(stop);
            } catch (const AccountFailure& failure) {
                if (isSessionEnding(failure)) {
                    return std::nullopt;
                }
                throw;
            }
    }
    return std::nullopt;
}

bool MirelAccountHTTPClient::accountSessionMarkerMatches(const std::string& sessionID) const {
    try {
        std::optional<StoredAccountSessionMetadata> metadata = metadataStore_->loadCurrent();
        return metadata && metadata->sessionID == sessionID;
    } catch (const std::exception&) {
        return false;
    }
}

std::string MirelAccountHTTPClient::requiredToken(std::stop_token stop) {
    std::optional<std::string> token;
    std::optional<std::string> sessionID;
    {
        std::lock_guard lock(mutex_);
        token = accessToken_;
        sessionID = credentialSessionID_;
    }
    if (token && sessionID) {
        const bool matches = accountSessionMarkerMatches(*sessionID);
        std::lock_guard lock(mutex_);
        if (matches) {
            if (accessToken_ == token) {
                if (!accessTokenExpiresAt_ ||
                    *accessTokenExpiresAt_ - std::chrono::steady_clock::now() >
                        std::chrono::seconds(60)) {
                    return *token;
                }
            }
        } else if (credentialSessionID_ == sessionID) {
            discardInMemorySessionLocked();
        }
    }
    return refreshAuthorizedAccessToken(std::nullopt, stop);
}

std::string MirelAccountHTTPClient::refreshAuthorizedAccessToken(
    const std::optional<std::string>& rejected, std::stop_token stop) {
    std::uint64_t before = 0;
    {
        std::lock_guard lock(mutex_);
        before = credentialGeneration_;
    }
    try {
        return refreshAccessToken(rejected, stop);
    } catch (const AccountFailure& failure) {
        if (isSessionEnding(failure)) {
            std::lock_guard lock(mutex_);
            if (credentialGeneration_ != before) {
                throw AccountFailure::cancelled();
            }
        }
        throw;
    }
}

std::string MirelAccountHTTPClient::refreshAccessToken(const std::optional<std::string>& rejected,
                                                       std::stop_token stop) {
    if (rejected) {
        std::optional<std::string> sessionID;
        {
            std::lock_guard lock(mutex_);
            if (accessToken_ && credentialSessionID_) {
                sessionID = credentialSessionID_;
            }
        }
        if (sessionID) {
            const bool matches = accountSessionMarkerMatches(*sessionID);
            std::lock_guard lock(mutex_);
            if (matches) {
                if (accessToken_ && *accessToken_ != *rejected) {
                    return *accessToken_;
                }
            } else if (credentialSessionID_ == sessionID) {
                discardInMemorySessionLocked();
            }
        }
    }

    std::shared_ptr<RefreshFlight> flight;
    std::uint64_t generation = 0;
    bool joining = false;
    {
        std::lock_guard lock(mutex_);
        generation = credentialGeneration_;
        if (credentialReplacementGeneration_) {
            throw AccountFailure::cancelled();
        }
        if (refreshTask_) {
            flight = refreshTask_;
            generation = refreshTaskGeneration_.value_or(generation);
            joining = true;
        } else {
            flight = std::make_shared<RefreshFlight>();
            refreshTask_ = flight;
            refreshTaskGeneration_ = generation;
        }
    }

    if (joining) {
        while (flight->future.wait_for(std::chrono::milliseconds(20)) !=
               std::future_status::ready) {
            if (stop.stop_requested()) {
                throw AccountFailure::cancelled();
            }
        }
        try {
            return finishRefresh(flight->future.get(), generation);
        } catch (const AccountFailure&) {
            std::lock_guard lock(mutex_);
            if (generation != credentialGeneration_) {
                throw AccountFailure::cancelled();
            }
            throw;
        }
    }

    // The starter runs the refresh on its own thread; its stop source belongs to the flight
    // (a credential replacement or a discard cancels it), not to the starting caller.
    std::optional<SessionRefresh> result;
    std::exception_ptr failure;
    try {
        result = runRefresh(flight->stop.get_token());
        flight->promise.set_value(*result);
    } catch (...) {
        failure = std::current_exception();
        flight->promise.set_exception(failure);
    }

    std::lock_guard lock(mutex_);
    if (refreshTaskGeneration_ == generation && refreshTask_ == flight) {
        refreshTask_.reset();
        refreshTaskGeneration_.reset();
    }
    if (failure) {
        if (generation != credentialGeneration_) {
            throw AccountFailure::cancelled();
        }
        std::rethrow_exception(failure);
    }
    if (generation != credentialGeneration_ || credentialReplacementGeneration_) {
        throw AccountFailure::cancelled();
    }
    // Install in memory (the generation is current).
    accessToken_ = result->payload.accessToken;
    accessTokenExpiresAt_.reset();
    if (result->payload.expiresIn) {
        accessTokenExpiresAt_ =
            std::chrono::steady_clock::now() +
            std::chrono::seconds(std::max<std::int64_t>(0, *result->payload.expiresIn));
    }
    credentialSessionID_ = result->secret.sessionID;
    return result->payload.accessToken;
}

std::string MirelAccountHTTPClient::finishRefresh(const SessionRefresh& refresh,
                                                  std::uint64_t generation) {
    {
        std::lock_guard lock(mutex_);
        if (generation != credentialGeneration_ || credentialReplacementGeneration_) {
            throw AccountFailure::cancelled();
        }
        if (accessToken_ == refresh.payload.accessToken &&
            credentialSessionID_ == refresh.secret.sessionID) {
            return *accessToken_;
        }
    }
    installInMemory(refresh, generation);
    return refresh.payload.accessToken;
}

MirelAccountHTTPClient::SessionRefresh MirelAccountHTTPClient::runRefresh(
    std::stop_token stop) const {
    RefreshLock refreshLock(lockFolder_);
    if (stop.stop_requested()) {
        throw AccountFailure::cancelled();
    }
    std::optional<StoredAccountSessionSnapshot> stored =
        loadStoredAccountSession(*secretStore_, *metadataStore_);
    if (!stored) {
        throw AccountFailure::loginRequired();
    }
    MirelOAuthTokenPayload payload = exchangeOAuthToken(
        configuration_, *transport_,
        {{"grant_type", "refresh_token"}, {"refresh_token", stored->secret.refreshToken}},
        std::nullopt, stop);
    StoredAccountSessionSecret secret =
        persistAccountSessionRefresh(payload, stored->secret, *secretStore_);
    return SessionRefresh{std::move(payload), std::move(secret)};
}

std::string MirelAccountHTTPClient::formBody(const std::map<std::string, std::string>& fields) {
    std::string body;
    for (const auto& [name, value] : fields) {
        if (!body.empty()) {
            body.push_back('&');
        }
        body += percentEncode(name) + "=" + percentEncode(value);
    }
    return body;
}

MirelOAuthTokenPayload MirelAccountHTTPClient::exchangeOAuthToken(
    const MirelServiceConfiguration& configuration, HTTPTransporting& transport,
    const std::map<std::string, std::string>& fields, const std::optional<std::string>& requestID,
    std::stop_token stop) {
    if (stop.stop_requested()) {
        throw AccountFailure::cancelled();
    }
    HTTPRequest request;
    request.method = "POST";
    request.url = configuration.url(configuration.endpoints().oauthToken);
    request.timeoutSeconds = configuration.requestTimeout();
    request.headers = {{"Content-Type", "application/x-www-form-urlencoded"},
                       {"Accept", "application/json"}};
    for (const auto& header : mirelProductHeaders()) {
        request.headers.push_back(header);
    }
    const std::string credentials =
        configuration.oauthClientID() + ":" + configuration.oauthClientCredential();
    request.headers.emplace_back(
        "Authorization",
        "Basic " + QByteArray::fromStdString(credentials).toBase64().toStdString());
    if (requestID) {
        request.headers.emplace_back("X-Request-ID", *requestID);
    }
    request.body = formBody(fields);

    HTTPResponse response;
    try {
        response = transport.send(request, stop);
    } catch (const HTTPTransportFailure& failure) {
        if (failure.kind == HTTPTransportFailure::Kind::cancelled) {
            throw AccountFailure::cancelled();
        }
        if (failure.kind == HTTPTransportFailure::Kind::responseTooLarge) {
            throw AccountFailure::invalidResponse();
        }
        throw AccountFailure(Code::serverUnavailable, "暂时无法连接登录服务。", true, true,
                             std::nullopt, "检查网络连接后重试。");
    }
    if (response.status < 200 || response.status > 299) {
        std::optional<std::string> text;
        if (auto payload = MirelServerErrorPayload::decode(response.body)) {
            text = payload->responseMessage();
        }
        const std::optional<std::int64_t> after = retryAfter(response);
        switch (response.status) {
            case 400:
            case 401:
            case 424:
            case 428:
                throw AccountFailure(Code::sessionExpired,
                                     text.value_or("登录状态已失效，请重新登录。"), false, true,
                                     after, "重新使用邮箱验证码或微信扫码登录。");
            case 429:
                throw AccountFailure(Code::rateLimited,
                                     text.value_or("登录尝试过于频繁，请稍后重试。"), true, true,
                                     after, "稍后重试。");
            default:
                throw AccountFailure(Code::serverUnavailable, text.value_or("登录服务暂时不可用。"),
                                     response.status >= 500, true, after, "稍后重试。");
        }
    }
    try {
        MirelOAuthTokenPayload payload = MirelOAuthTokenPayload::decode(response.body);
        if (payload.accessToken.empty()) {
            throw AccountFailure::invalidResponse();
        }
        return payload;
    } catch (const MirelWireDecodingFailure&) {
        throw AccountFailure::invalidResponse();
    }
}

// Local session ------------------------------------------------------------------------------

std::uint64_t MirelAccountHTTPClient::beginCredentialReplacement() {
    std::lock_guard lock(mutex_);
    ++credentialGeneration_;
    if (refreshTask_) {
        refreshTask_->stop.request_stop();
    }
    refreshTask_.reset();
    refreshTaskGeneration_.reset();
    credentialReplacementGeneration_ = credentialGeneration_;
    return credentialGeneration_;
}

void MirelAccountHTTPClient::endCredentialReplacement(std::uint64_t generation) {
    std::lock_guard lock(mutex_);
    if (credentialReplacementGeneration_ == generation) {
        credentialReplacementGeneration_.reset();
    }
}

StoredAccountSessionSecret MirelAccountHTTPClient::install(
    const MirelOAuthTokenPayload& payload, const std::optional<std::string>& email,
    std::optional<std::uint64_t> expectedGeneration) {
    auto generationMoved = [&] {
        std::lock_guard lock(mutex_);
        return expectedGeneration && *expectedGeneration != credentialGeneration_;
    };
    if (generationMoved()) {
        throw AccountFailure::cancelled();
    }
    if (payload.accessToken.empty() || !payload.refreshToken || payload.refreshToken->empty()) {
        throw AccountFailure::invalidResponse("登录服务没有返回可持续使用的会话。");
    }
    const StoredAccountSessionSecret secret{*payload.refreshToken, support::makeUUIDString()};
    secretStore_->save(secret);
    try {
        metadataStore_->save({1, secret.sessionID, std::nullopt, email, std::nullopt});
    } catch (const std::exception&) {
        // The metadata is repaired on the next load of the stored session.
    }
    if (generationMoved()) {
        throw AccountFailure::cancelled();
    }
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(mutex_);
        generation = expectedGeneration.value_or(credentialGeneration_);
    }
    installInMemory({payload, secret}, generation);
    return secret;
}

void MirelAccountHTTPClient::installInMemory(const SessionRefresh& refresh,
                                             std::uint64_t expectedGeneration) {
    std::lock_guard lock(mutex_);
    if (expectedGeneration != credentialGeneration_) {
        return;
    }
    accessToken_ = refresh.payload.accessToken;
    accessTokenExpiresAt_.reset();
    if (refresh.payload.expiresIn) {
        accessTokenExpiresAt_ =
            std::chrono::steady_clock::now() +
            std::chrono::seconds(std::max<std::int64_t>(0, *refresh.payload.expiresIn));
    }
    credentialSessionID_ = refresh.secret.sessionID;
}

void MirelAccountHTTPClient::discardInMemorySession() {
    std::lock_guard lock(mutex_);
    discardInMemorySessionLocked();
}

void MirelAccountHTTPClient::discardInMemorySessionLocked() {
    ++credentialGeneration_;
    accessToken_.reset();
    accessTokenExpiresAt_.reset();
    credentialSessionID_.reset();
    cachedUser_.reset();
    if (refreshTask_) {
        refreshTask_->stop.request_stop();
    }
    refreshTask_.reset();
    refreshTaskGeneration_.reset();
    credentialReplacementGeneration_.reset();
}

void MirelAccountHTTPClient::clearLocalSession() {
    std::optional<StoredAccountSessionSecret> secret;
    try {
        secret = secretStore_->load();
    } catch (const std::exception&) {
        secret.reset();
    }
    std::optional<std::string> sessionID;
    {
        std::lock_guard lock(mutex_);
        sessionID = secret ? std::optional(secret->sessionID) : credentialSessionID_;
        discardInMemorySessionLocked();
    }
    secretStore_->deleteSecret();
    if (sessionID) {
        try {
            metadataStore_->deleteIfSessionID(*sessionID);
        } catch (const std::exception&) {
        }
    }
}

void MirelAccountHTTPClient::clearLocalSessionIfCurrent(
    const std::optional<StoredAccountSessionSecret>& secret) {
    if (secret) {
        if (secretStore_->deleteIfCurrent(*secret)) {
            try {
                metadataStore_->deleteIfSessionID(secret->sessionID);
            } catch (const std::exception&) {
            }
            discardInMemorySession();
            return;
        }
        std::optional<StoredAccountSessionSecret> current = secretStore_->load();
        std::lock_guard lock(mutex_);
        const std::optional<std::string> currentID =
            current ? std::optional(current->sessionID) : std::nullopt;
        if (currentID != credentialSessionID_) {
            discardInMemorySessionLocked();
        }
        return;
    }
    std::optional<StoredAccountSessionMetadata> metadata;
    try {
        metadata = metadataStore_->loadCurrent();
    } catch (const std::exception&) {
        metadata.reset();
    }
    if (metadata) {
        try {
            metadataStore_->deleteIfSessionID(metadata->sessionID);
        } catch (const std::exception&) {
        }
    }
    discardInMemorySession();
}

void MirelAccountHTTPClient::cacheAccountMetadata(const AccountUser& user,
                                                  const std::string& sessionID) {
    {
        std::lock_guard lock(mutex_);
        if (credentialSessionID_ != sessionID) {
            return;
        }
    }
    std::optional<std::string> email;
    if (user.email && !user.email->empty()) {
        email = user.email;
    }
    try {
        metadataStore_->save({1, sessionID, user.id, email, user.displayName});
    } catch (const std::exception&) {
    }
}

std::optional<AccountUser> MirelAccountHTTPClient::cachedUser() const {
    std::lock_guard lock(mutex_);
    return cachedUser_;
}

void MirelAccountHTTPClient::rememberUser(
    const AccountUser& user, const std::optional<StoredAccountSessionSnapshot>& snapshot) {
    std::optional<std::string> sessionID;
    {
        std::lock_guard lock(mutex_);
        cachedUser_ = user;
        sessionID = credentialSessionID_;
    }
    if (!sessionID && snapshot) {
        sessionID = snapshot->secret.sessionID;
    }
    if (sessionID) {
        cacheAccountMetadata(user, *sessionID);
    }
}

// Endpoints ------------------------------------------------------------------------------------

AccountUser MirelAccountHTTPClient::fetchCurrentUser(
    const std::optional<std::string>& fallbackEmail, std::stop_token stop) {
    const HTTPResponse response = performAuthorized("GET", configuration_.endpoints().currentUser,
                                                    {}, std::nullopt, std::nullopt, stop);
    const scene::JSONValue data = decodeEnvelope(response);
    try {
        return MirelUserPayload::fromJSON(data).accountUser(fallbackEmail, configuration_);
    } catch (const MirelWireDecodingFailure&) {
        throw AccountFailure::invalidResponse();
    }
}

SendAccountEmailCodeResult MirelAccountHTTPClient::sendEmailCode(
    const SendAccountEmailCodeRequest& request, std::stop_token stop) {
    const std::string email = AccountTextRules::normalizedEmailText(request.email);
    const HTTPResponse response =
        perform("POST", configuration_.endpoints().emailCode, {}, encodeJSON({{"email", email}}),
                std::nullopt, std::nullopt, stop);
    bool sent = false;
    try {
        sent = decodeBooleanPayload(decodeEnvelope(response));
    } catch (const MirelWireDecodingFailure&) {
        throw AccountFailure::invalidResponse();
    }
    if (!sent) {
        throw AccountFailure(Code::rateLimited, "验证码发送过于频繁，请稍后重试。", true, true, 60,
                             "等待 60 秒后重新发送。");
    }
    const AccountTime now = std::chrono::system_clock::now();
    return {email, request.requestID, now + std::chrono::seconds(600),
            now + std::chrono::seconds(60)};
}

LoginAccountResult MirelAccountHTTPClient::signIn(const std::map<std::string, std::string>& fields,
                                                  const std::optional<std::string>& email,
                                                  const std::string& requestID, bool wechat,
                                                  std::stop_token stop) {
    const std::uint64_t generation = beginCredentialReplacement();
    struct EndReplacement {
        MirelAccountHTTPClient* client;
        std::uint64_t generation;
        ~EndReplacement() { client->endCredentialReplacement(generation); }
    } end{this, generation};

    MirelOAuthTokenPayload payload;
    try {
        payload = exchangeOAuthToken(configuration_, *transport_, fields, requestID, stop);
    } catch (const AccountFailure& failure) {
        if (failure.code != Code::sessionExpired) {
            throw;
        }
        if (wechat) {
            throw AccountFailure(Code::sessionExpired, "微信登录已过期，请重新扫码。", false, true,
                                 std::nullopt, "重新发起微信扫码登录。");
        }
        const std::string message = AccountTextRules::lowercased(failure.message);
        if (message.find("过期") != std::string::npos ||
            message.find("expired") != std::string::npos) {
            throw AccountFailure(Code::sessionExpired, "验证码已过期。", false, true, std::nullopt,
                                 "重新获取邮箱验证码。");
        }
        throw AccountFailure(Code::invalidVerificationCode, "验证码不正确。", false, true,
                             std::nullopt, "请清空后重新输入验证码。");
    }
    const StoredAccountSessionSecret secret = install(payload, email, generation);
    AccountUser user = fetchCurrentUser(email, stop);
    {
        std::lock_guard lock(mutex_);
        if (credentialGeneration_ != generation) {
            throw AccountFailure::cancelled();
        }
        cachedUser_ = user;
    }
    cacheAccountMetadata(user, secret.sessionID);
    return {user, requestID, std::chrono::system_clock::now()};
}

LoginAccountResult MirelAccountHTTPClient::login(const LoginAccountWithEmailCodeRequest& request,
                                                 std::stop_token stop) {
    const std::string email = AccountTextRules::normalizedEmailText(request.email);
    return signIn({{"grant_type", "mobile"},
                   {"mobile", "APP-EMAIL@" + email},
                   {"code", request.code},
                   {"scope", "server"}},
                  email, request.requestID, false, stop);
}

LoginAccountResult MirelAccountHTTPClient::loginWithWechatTicket(
    const LoginAccountWithWechatTicketRequest& request, std::stop_token stop) {
    return signIn({{"grant_type", "mobile"},
                   {"mobile", "APP-WX-TICKET@" + request.ticket},
                   {"scope", "server"}},
                  std::nullopt, request.requestID, true, stop);
}

StartAccountWechatLoginResult MirelAccountHTTPClient::startWechatLogin(
    const StartAccountWechatLoginRequest& request, std::stop_token stop) {
    const HTTPResponse response = perform("POST", configuration_.endpoints().wechatLoginStart, {},
                                          std::nullopt, std::nullopt, request.requestID, stop);
    const scene::JSONValue data = decodeEnvelope(response);
    MirelWechatLoginStartPayload payload;
    try {
        payload = MirelWechatLoginStartPayload::fromJSON(data);
    } catch (const MirelWireDecodingFailure&) {
        throw AccountFailure::invalidResponse();
    }
    return payload.result(request.requestID, std::chrono::system_clock::now());
}

PollAccountWechatLoginResult MirelAccountHTTPClient::pollWechatLogin(
    const PollAccountWechatLoginRequest& request, std::stop_token stop) {
    const std::string body = encodeJSON(
        {{"pollCredential", request.pollCredential}, {"transactionId", request.transactionID}});
    const HTTPResponse response = perform("POST", configuration_.endpoints().wechatLoginStatus, {},
                                          body, std::nullopt, std::nullopt, stop);
    const scene::JSONValue data = decodeEnvelope(response);
    try {
        return MirelWechatLoginStatusPayload::fromJSON(data).result();
    } catch (const MirelWireDecodingFailure&) {
        throw AccountFailure::invalidResponse();
    }
}

LoadCurrentAccountUserResult MirelAccountHTTPClient::currentUser(
    const LoadCurrentAccountUserRequest&, std::stop_token stop) {
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(mutex_);
        generation = credentialGeneration_;
    }
    auto generationMoved = [&] {
        std::lock_guard lock(mutex_);
        return credentialGeneration_ != generation;
    };
    const std::optional<StoredAccountSessionSnapshot> snapshot =
        loadStoredAccountSession(*secretStore_, *metadataStore_);
    if (generationMoved()) {
        throw AccountFailure::cancelled();
    }
    {
        std::lock_guard lock(mutex_);
        if (!snapshot && !accessToken_) {
            return {AccountSessionState::guest()};
        }
    }
    try {
        AccountUser user =
            fetchCurrentUser(snapshot ? snapshot->metadata.email : std::nullopt, stop);
        if (generationMoved()) {
            throw AccountFailure::cancelled();
        }
        rememberUser(user, snapshot);
        return {AccountSessionState::authenticated(user)};
    } catch (const AccountFailure& failure) {
        if (!isSessionEnding(failure)) {
            throw;
        }
        if (generationMoved()) {
            throw AccountFailure::cancelled();
        }
        try {
            clearLocalSessionIfCurrent(snapshot ? std::optional(snapshot->secret) : std::nullopt);
        } catch (const std::exception&) {
        }
        return {AccountSessionState::guest()};
    }
}

RefreshAccountSessionResult MirelAccountHTTPClient::refreshSession(
    const RefreshAccountSessionRequest&, std::stop_token stop) {
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(mutex_);
        generation = credentialGeneration_;
    }
    auto generationMoved = [&] {
        std::lock_guard lock(mutex_);
        return credentialGeneration_ != generation;
    };
    const std::optional<StoredAccountSessionSnapshot> snapshot =
        loadStoredAccountSession(*secretStore_, *metadataStore_);
    if (generationMoved()) {
        throw AccountFailure::cancelled();
    }
    {
        std::lock_guard lock(mutex_);
        if (!snapshot && !accessToken_) {
            return {AccountSessionState::guest(), std::chrono::system_clock::now()};
        }
    }
    try {
        refreshAccessToken(std::nullopt, stop);
        if (generationMoved()) {
            throw AccountFailure::cancelled();
        }
        AccountUser user =
            fetchCurrentUser(snapshot ? snapshot->metadata.email : std::nullopt, stop);
        if (generationMoved()) {
            throw AccountFailure::cancelled();
        }
        rememberUser(user, snapshot);
        return {AccountSessionState::authenticated(user), std::chrono::system_clock::now()};
    } catch (const AccountFailure& failure) {
        if (!isSessionEnding(failure)) {
            throw;
        }
        if (generationMoved()) {
            throw AccountFailure::cancelled();
        }
        try {
            clearLocalSessionIfCurrent(snapshot ? std::optional(snapshot->secret) : std::nullopt);
        } catch (const std::exception&) {
        }
        return {AccountSessionState::guest(), std::chrono::system_clock::now()};
    }
}

SendAccountBindingEmailCodeResult MirelAccountHTTPClient::sendBindingEmailCode(
    const SendAccountBindingEmailCodeRequest& request, std::stop_token stop) {
    const std::string email = AccountTextRules::normalizedEmailText(request.email);
    const HTTPResponse response =
        performAuthorized("POST", configuration_.endpoints().bindingEmailCode, {},
                          encodeJSON({{"email", email}}), request.requestID, stop);
    bool sent = false;
    try {
        sent = decodeBooleanPayload(decodeEnvelope(response));
    } catch (const MirelWireDecodingFailure&) {
        throw AccountFailure::invalidResponse();
    }
    if (!sent) {
        throw AccountFailure(Code::rateLimited, "验证码发送过于频繁，请稍后重试。", true, true, 60,
                             "等待 60 秒后重新发送。");
    }
    const AccountTime now = std::chrono::system_clock::now();
    return {email, request.requestID, now + std::chrono::seconds(300),
            now + std::chrono::seconds(60)};
}

UpdateAccountConnectionsResult MirelAccountHTTPClient::mutateAccountConnection(
    const std::string& method, const std::string& path, const std::optional<std::string>& body,
    const std::string& requestID, const std::string& unknownMessage, std::stop_token stop) {
    bool changed = false;
    try {
        const HTTPResponse response = performAuthorized(method, path, {}, body, requestID, stop);
        try {
            changed = decodeBooleanPayload(decodeEnvelope(response));
        } catch (const MirelWireDecodingFailure&) {
            throw AccountFailure::invalidResponse();
        }
    } catch (const AccountFailure& failure) {
        if (isOutcomeUncertain(failure)) {
            throw unknownOutcome(unknownMessage, failure, kRecheckConnection);
        }
        throw;
    }
    std::optional<StoredAccountSessionSnapshot> snapshot;
    AccountUser user;
    try {
        snapshot = loadStoredAccountSession(*secretStore_, *metadataStore_);
        user = fetchCurrentUser(std::nullopt, stop);
    } catch (const AccountFailure& failure) {
        throw unknownOutcome("账号登录方式已提交，但暂时无法读取最新状态。", failure,
                             kRecheckConnection);
    }
    rememberUser(user, snapshot);
    return {user, requestID, changed};
}

UpdateAccountConnectionsResult MirelAccountHTTPClient::bindEmail(
    const BindAccountEmailRequest& request, std::stop_token stop) {
    const std::string email = AccountTextRules::normalizedEmailText(request.email);
    return mutateAccountConnection("POST", configuration_.endpoints().emailBinding,
                                   encodeJSON({{"email", email}, {"code", request.code}}),
                                   request.requestID, "邮箱绑定结果暂时无法确认。", stop);
}

UpdateAccountConnectionsResult MirelAccountHTTPClient::unbindEmail(
    const UnbindAccountEmailRequest& request, std::stop_token stop) {
    return mutateAccountConnection("DELETE", configuration_.endpoints().emailBinding, std::nullopt,
                                   request.requestID, "邮箱解绑结果暂时无法确认。", stop);
}

UpdateAccountConnectionsResult MirelAccountHTTPClient::bindWechat(
    const BindAccountWechatTicketRequest& request, std::stop_token stop) {
    return mutateAccountConnection("POST", configuration_.endpoints().wechatBinding,
                                   encodeJSON({{"ticket", request.ticket}}), request.requestID,
                                   "微信绑定结果暂时无法确认。", stop);
}

UpdateAccountConnectionsResult MirelAccountHTTPClient::unbindWechat(
    const UnbindAccountWechatRequest& request, std::stop_token stop) {
    return mutateAccountConnection("DELETE", configuration_.endpoints().wechatUnbinding,
                                   std::nullopt, request.requestID, "微信解绑结果暂时无法确认。",
                                   stop);
}

UpdateAccountProfileResult MirelAccountHTTPClient::updateProfile(
    const UpdateAccountProfileRequest& request, std::stop_token stop) {
    scene::JSONObject body{{"nickname", scene::JSONValue(support::trimmingWhitespaceAndNewlines(
                                            request.displayName))}};
    if (request.avatar) {
        body.set("avatarKey",
                 scene::JSONValue(uploadAvatar(*request.avatar, request.requestID, stop)));
    }
    if (stop.stop_requested()) {
        throw AccountFailure::cancelled();
    }
    constexpr const char* kRecheckProfile = "先刷新账户资料确认结果，请勿直接重复上传。";
    bool changed = false;
    try {
        const HTTPResponse response = performAuthorized(
            "PUT", configuration_.endpoints().currentUser, {},
            scene::LosslessJSONValueCodec::encode(scene::JSONValue(std::move(body))),
            request.requestID, stop);
        try {
            changed = decodeBooleanPayload(decodeEnvelope(response));
        } catch (const MirelWireDecodingFailure&) {
            throw AccountFailure::invalidResponse();
        }
    } catch (const AccountFailure& failure) {
        if (isOutcomeUncertain(failure)) {
            throw unknownOutcome("资料更新结果暂时无法确认。", failure, kRecheckProfile);
        }
        throw;
    }
    std::optional<StoredAccountSessionSnapshot> snapshot;
    AccountUser user;
    try {
        snapshot = loadStoredAccountSession(*secretStore_, *metadataStore_);
        user = fetchCurrentUser(snapshot ? snapshot->metadata.email : std::nullopt, stop);
    } catch (const AccountFailure& failure) {
        throw unknownOutcome("资料已提交，但暂时无法读取最新账户信息。", failure,
                             "刷新账户资料确认结果，请勿直接重复上传。");
    }
    rememberUser(user, snapshot);
    return {user, request.requestID, changed};
}

std::string MirelAccountHTTPClient::uploadAvatar(const AccountAvatarUpload& upload,
                                                 const std::string& requestID,
                                                 std::stop_token stop) {
    const AccountFailure uploadUnknown(Code::commitOutcomeUnknown, "头像上传结果暂时无法确认。",
                                       false, true, std::nullopt,
                                       "请稍后重新选择头像；服务端可能保留一份未关联文件。");
    const std::string boundary = "MirelAvatar-" + support::makeUUIDString();
    std::string body =
        "--" + boundary + "\r\n" + "Content-Disposition: form-data; name=\"file\"; filename=\"" +
        upload.fileName + "\"\r\n" + "Content-Type: " + upload.contentType + "\r\n\r\n";
    body += upload.data;
    body += "\r\n--" + boundary + "--\r\n";
    const std::string url =
        configuration_.url(configuration_.endpoints().fileUpload, {{"type", "avatar"}});

    auto send = [&](const std::string& token) {
        if (stop.stop_requested()) {
            throw AccountFailure::cancelled();
        }
        HTTPRequest request = baseRequest("POST", url);
        request.headers.emplace_back("Accept", "application/json");
        request.headers.emplace_back("Content-Type", "multipart/form-data; boundary=" + boundary);
        request.headers.emplace_back("Authorization", "Bearer " + token);
        request.headers.emplace_back("X-Request-ID", requestID);
        request.body = body;
        try {
            return transport_->send(request, stop);
        } catch (const HTTPTransportFailure&) {
            throw uploadUnknown;
        }
    };
    const std::string token = requiredToken(stop);
    HTTPResponse response = send(token);
    if (response.status == 401) {
        response = send(refreshAuthorizedAccessToken(token, stop));
    }
    try {
        try {
            return MirelFileUploadPayload::fromJSON(decodeEnvelope(response)).validatedFileKey();
        } catch (const MirelWireDecodingFailure&) {
            throw AccountFailure::invalidResponse();
        }
    } catch (const AccountFailure& failure) {
        if (isOutcomeUncertain(failure)) {
            AccountFailure replaced = uploadUnknown;
            replaced.retryAfterSeconds = failure.retryAfterSeconds;
            throw replaced;
        }
        throw;
    }
}

LoadAccountAvatarResult MirelAccountHTTPClient::loadAvatar(const LoadAccountAvatarRequest& request,
                                                           std::stop_token stop) {
    const std::optional<std::string> accepted = configuration_.avatarURL(request.avatarURL);
    if (!accepted || *accepted != request.avatarURL) {
        throw AccountFailure::invalidResponse("账户服务返回了无效的头像地址。");
    }
    auto download = [&](const std::string& token) {
        if (stop.stop_requested()) {
            throw AccountFailure::cancelled();
        }
        HTTPRequest httpRequest = baseRequest("GET", *accepted);
        httpRequest.maximumResponseBytes = kMaximumAvatarBytes;
        httpRequest.headers.emplace_back("Accept", "image/jpeg,image/png,image/webp");
        httpRequest.headers.emplace_back("Authorization", "Bearer " + token);
        try {
            return transport_->send(httpRequest, stop);
        } catch (const HTTPTransportFailure& failure) {
            if (failure.kind == HTTPTransportFailure::Kind::cancelled) {
                throw AccountFailure::cancelled();
            }
            if (failure.kind == HTTPTransportFailure::Kind::responseTooLarge) {
                throw AccountFailure::invalidResponse("账户服务返回了无效的头像图片。");
            }
            throw AccountFailure(Code::serverUnavailable, "暂时无法读取账户头像。", true, true,
                                 std::nullopt, "检查网络连接后重试。");
        }
    };
    const std::string token = requiredToken(stop);
    HTTPResponse response = download(token);
    if (response.status == 401) {
        response = download(refreshAuthorizedAccessToken(token, stop));
    }
    if (response.status < 200 || response.status > 299) {
        throw httpFailure(response);
    }
    const std::string mediaType = mediaTypeOf(response);
    const AccountFailure invalidImage =
        AccountFailure::invalidResponse("账户服务返回了无效的头像图片。");
    if ((mediaType != "image/jpeg" && mediaType != "image/png" && mediaType != "image/webp") ||
        response.body.empty() || response.body.size() > kMaximumAvatarBytes) {
        throw invalidImage;
    }
    QByteArray bytes = QByteArray::fromStdString(response.body);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const int frames = reader.imageCount();
    const QSize size = reader.size();
    if (!reader.canRead() || frames > 1 || !size.isValid() || size.width() < 1 ||
        size.height() < 1 || size.width() > 8192 || size.height() > 8192 ||
        static_cast<std::int64_t>(size.width()) * size.height() > 40000000) {
        throw invalidImage;
    }
    return {*accepted, std::move(response.body), mediaType};
}

LogoutAccountResult MirelAccountHTTPClient::logout(const LogoutAccountRequest& request,
                                                   std::stop_token stop) {
    bool revoked = false;
    try {
        const std::string token = requiredToken(stop);
        const HTTPResponse response = perform("DELETE", configuration_.endpoints().tokenLogout, {},
                                              std::nullopt, token, request.requestID, stop);
        revoked = response.status >= 200 && response.status <= 299;
    } catch (const AccountFailure&) {
        revoked = false;
    }
    clearLocalSession();
    return {request.requestID, true, revoked};
}

DeleteAccountResult MirelAccountHTTPClient::deleteAccount(const DeleteAccountRequest& request,
                                                          std::stop_token stop) {
    bool deleted = false;
    try {
        const HTTPResponse response =
            performAuthorized("DELETE", configuration_.endpoints().account, {}, std::nullopt,
                              request.requestID, stop);
        try {
            deleted = decodeBooleanPayload(decodeEnvelope(response));
        } catch (const MirelWireDecodingFailure&) {
            throw AccountFailure::invalidResponse();
        }
    } catch (const AccountFailure& failure) {
        if (isOutcomeUncertain(failure)) {
            throw AccountFailure(Code::commitOutcomeUnknown, "账号注销结果暂时无法确认。", false,
                                 true, failure.retryAfterSeconds,
                                 "请稍后刷新账号状态确认，请勿直接重复注销。");
        }
        throw;
    }
    if (!deleted) {
        throw AccountFailure::invalidResponse("账户未被注销。");
    }
    bool cleared = true;
    try {
        clearLocalSession();
    } catch (const std::exception&) {
        cleared = false;
    }
    return {request.requestID, true, cleared};
}

}  // namespace mirel::account
