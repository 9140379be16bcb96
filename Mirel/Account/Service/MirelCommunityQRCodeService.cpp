#include "Mirel/Account/Service/MirelCommunityQRCodeService.h"

#include <QBuffer>
#include <QImageReader>
#include <QUrl>

#include <algorithm>

#include "Mirel/Account/Service/AccountFailure.h"
#include "Mirel/Account/Service/AccountTextRules.h"
#include "Mirel/Account/Service/HTTPTransport.h"
#include "Mirel/Account/Service/MirelAccountHTTPClient.h"
#include "Mirel/Account/Service/MirelWirePayloads.h"
#include "Mirel/Support/SHA256.h"

namespace mirel::account {

namespace {

using Code = AccountFailure::Code;

AccountFailure imageFailure(std::string message) {
    return AccountFailure::invalidResponse(std::move(message));
}

AccountFailure unavailable() {
    return AccountFailure(Code::serverUnavailable, "暂时无法加载社群二维码。", true, true,
                          std::nullopt, "检查网络连接后重试。");
}

std::optional<std::string> optionalText(const scene::JSONObject& object, std::string_view key) {
    const scene::JSONValue* value = object.find(key);
    if (value == nullptr || value->isNull()) {
        return std::nullopt;
    }
    if (value->string() == nullptr) {
        throw MirelWireDecodingFailure(std::string(key) + " is not a string");
    }
    return *value->string();
}

bool isSafeHTTPS(const QUrl& url) {
    return url.isValid() && url.scheme().toLower() == "https" && url.userName().isEmpty() &&
           url.password().isEmpty() && !url.host().isEmpty();
}

}  // namespace

MirelCommunityQRCodePayload MirelCommunityQRCodePayload::fromJSON(const scene::JSONValue& data) {
    const scene::JSONObject* object = data.object();
    const scene::JSONValue* enabled = object ? object->find("enabled") : nullptr;
    if (object == nullptr || enabled == nullptr || !enabled->boolean()) {
        throw MirelWireDecodingFailure("community payload");
    }
    return {*enabled->boolean(),
            optionalText(*object, "title"),
            optionalText(*object, "subtitle"),
            optionalText(*object, "imageUrl"),
            optionalText(*object, "checksum"),
            optionalText(*object, "updatedAt"),
            optionalText(*object, "expiresAt")};
}

MirelCommunityQRCodeService::MirelCommunityQRCodeService(
    std::shared_ptr<MirelAccountHTTPClient> client, std::shared_ptr<HTTPTransporting> transport,
    std::shared_ptr<CommunityQRCodeCaching> cache)
    : client_(std::move(client)), transport_(std::move(transport)), cache_(std::move(cache)) {}

void MirelCommunityQRCodeService::validateCommunityImage(const std::string& bytes) {
    QByteArray data = QByteArray::fromStdString(bytes);
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (!reader.canRead() || reader.imageCount() > 1 || !size.isValid() || size.width() < 1 ||
        size.height() < 1 || size.width() > 4096 || size.height() > 4096) {
        throw imageFailure("社群二维码图片尺寸无效。");
    }
}

LoadCommunityQRCodeResult MirelCommunityQRCodeService::loadQRCode(
    const LoadCommunityQRCodeRequest& request, std::stop_token stop) {
    const AccountTime now = std::chrono::system_clock::now();
    const auto disabled = [this, now] {
        fallbackAllowed_ = false;
        try {
            cache_->clear();
        } catch (const std::exception&) {
        }
        return LoadCommunityQRCodeResult{false, std::nullopt, now};
    };
    try {
        const HTTPResponse response =
            client_->perform("GET", client_->configuration().endpoints().communityQRCode, {},
                             std::nullopt, std::nullopt, std::nullopt, stop);
        const scene::JSONValue data = MirelAccountHTTPClient::decodeEnvelope(response);
        MirelCommunityQRCodePayload payload;
        try {
            payload = MirelCommunityQRCodePayload::fromJSON(data);
        } catch (const MirelWireDecodingFailure&) {
            throw AccountFailure::invalidResponse();
        }
        if (!payload.enabled) {
            return disabled();
        }
        CachedCommunityQRCode code = downloadCommunityQRCode(payload, now, stop);
        fallbackAllowed_ = true;
        try {
            cache_->save(code);
        } catch (const std::exception&) {
        }
        return {
            true,
            CommunityQRCode{code.id, code.imageData, code.contentType, code.title, code.subtitle,
                            code.updatedAt, code.validUntil, CommunityQRCodeSource::network},
            now};
    } catch (const AccountFailure& failure) {
        if (failure.code == Code::serviceDisabled) {
            return disabled();
        }
        if (failure.code == Code::cancelled || !request.allowsCachedFallback || !fallbackAllowed_) {
            throw;
        }
        std::optional<CachedCommunityQRCode> cached;
        try {
            cached = cache_->load(now);
        } catch (const std::exception&) {
        }
        if (!cached) {
            throw;
        }
        return {true,
                CommunityQRCode{cached->id, cached->imageData, cached->contentType, cached->title,
                                cached->subtitle, cached->updatedAt, cached->validUntil,
                                CommunityQRCodeSource::lastValidCache},
                now};
    }
}

CachedCommunityQRCode MirelCommunityQRCodeService::downloadCommunityQRCode(
    const MirelCommunityQRCodePayload& payload, AccountTime now, std::stop_token stop) {
    const QUrl address(QString::fromStdString(payload.imageURL.value_or("")));
    const std::string checksum = AccountTextRules::lowercased(payload.checksum.value_or(""));
    bool checksumIsValid = checksum.size() == 71 && checksum.starts_with("sha256:");
    for (std::size_t index = 7; checksumIsValid && index < checksum.size(); ++index) {
        const char digit = checksum[index];
        checksumIsValid = (digit >= '0' && digit <= '9') || (digit >= 'a' && digit <= 'f');
    }
    if (!payload.imageURL || !isSafeHTTPS(address) || !checksumIsValid || !payload.updatedAt ||
        !payload.expiresAt) {
        throw AccountFailure::invalidResponse();
    }
    const AccountTime updatedAt = parseServerDate(*payload.updatedAt);
    const AccountTime validUntil = parseServerDate(*payload.expiresAt);
    if (validUntil <= now) {
        throw imageFailure("社群二维码已过期。");
    }
    HTTPRequest request;
    request.method = "GET";
    request.url = *payload.imageURL;
    request.headers = mirelProductHeaders();
    request.headers.emplace_back("Accept", "image/png,image/jpeg");
    request.timeoutSeconds = client_->configuration().requestTimeout();
    // The transport refuses a declared or streamed body past the cap before holding more of it.
    request.maximumResponseBytes = static_cast<std::int64_t>(kMaximumImageBytes);
    request.followsHTTPSRedirects = true;
    long status = 0;
    HTTPHeaders headers;
    std::string body;
    HTTPStreamReceiver receiver;
    receiver.head = [&](long answerStatus, const HTTPHeaders& answerHeaders) {
        status = answerStatus;
        headers = answerHeaders;
        HTTPResponse head{answerStatus, answerHeaders, {}};
        long long declared = 0;
        if (const std::optional<std::string> length = head.header("Content-Length")) {
            try {
                declared = std::stoll(*length);
            } catch (const std::logic_error&) {
            }
        }
        if (declared > static_cast<long long>(kMaximumImageBytes)) {
            throw imageFailure("社群二维码图片过大。");
        }
        body.reserve(static_cast<std::size_t>(std::clamp(declared, 0LL, 65536LL)));
    };
    receiver.body = [&](std::string_view chunk) {
        if (body.size() + chunk.size() > kMaximumImageBytes) {
            throw imageFailure("社群二维码图片过大。");
        }
        body.append(chunk);
    };
    std::string finalURL = request.url;
    receiver.finished = [&finalURL](const std::string& url) { finalURL = url; };
    try {
        transport_->stream(request, receiver, stop);
    } catch (const AccountFailure&) {
        throw;
    } catch (const HTTPTransportFailure& failure) {
        if (failure.kind == HTTPTransportFailure::Kind::cancelled) {
            throw AccountFailure::cancelled();
        }
        if (failure.kind == HTTPTransportFailure::Kind::responseTooLarge) {
            throw imageFailure("社群二维码图片过大。");
        }
        throw unavailable();
    } catch (const std::exception&) {
        throw unavailable();
    }
    if (stop.stop_requested()) {
        throw AccountFailure::cancelled();
    }
    if (!isSafeHTTPS(QUrl(QString::fromStdString(finalURL))) || status < 200 || status > 299 ||
        body.empty()) {
        throw AccountFailure::invalidResponse();
    }
    const HTTPResponse answer{status, headers, {}};
    std::string mediaType;
    const std::string contentType = answer.header("Content-Type").value_or("");
    for (std::size_t start = 0; start <= contentType.size();) {
        const std::size_t end = contentType.find(';', start);
        const std::string part =
            contentType.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!part.empty()) {
            mediaType = AccountTextRules::lowercased(part);
            break;
        }
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    if (mediaType != "image/png" && mediaType != "image/jpeg") {
        throw imageFailure("社群二维码图片格式不受支持。");
    }
    validateCommunityImage(body);
    const std::string digest = support::sha256Hex(body);
    if (digest != checksum.substr(7)) {
        throw imageFailure("社群二维码完整性校验失败。");
    }
    return {digest,           std::move(body), mediaType, payload.title,
            payload.subtitle, updatedAt,       validUntil};
}

}  // namespace mirel::account
