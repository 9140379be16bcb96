#include "Mirel/Account/Service/MirelServiceConfiguration.h"

#include <QUrl>
#include <QUrlQuery>

#include <cmath>
#include <cstdlib>

#include "Mirel/Account/Service/AccountFailure.h"
#include "Mirel/Account/Service/AccountTextRules.h"
#include "Mirel/Support/RelativePathText.h"
#include "Mirel/Support/UnicodeText.h"

#ifndef MIREL_SERVICE_BASE_URL
#define MIREL_SERVICE_BASE_URL ""
#endif
#ifndef MIREL_SERVICE_CLIENT_CREDENTIAL
#define MIREL_SERVICE_CLIENT_CREDENTIAL ""
#endif

namespace mirel::account {

namespace {

AccountFailure configurationFailure(std::string message) {
    return AccountFailure(AccountFailure::Code::invalidArgument, std::move(message), false, true,
                          std::nullopt, "检查账户服务配置。");
}

QString qt(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string utf8(const QString& text) {
    return text.toStdString();
}

bool sameOrigin(const QUrl& candidate, const QUrl& reference) {
    if (!candidate.isValid() || !reference.isValid()) {
        return false;
    }
    if (candidate.scheme().toLower() != "https" ||
        candidate.scheme().toLower() != reference.scheme().toLower()) {
        return false;
    }
    if (candidate.host().toLower() != reference.host().toLower()) {
        return false;
    }
    return candidate.port() == reference.port();
}

bool validPreviewQuery(const QUrl& url) {
    if (!url.hasQuery()) {
        return false;
    }
    const QString query = url.query(QUrl::FullyEncoded);
    const QStringList items = query.split('&');
    if (items.size() != 1) {
        return false;
    }
    const qsizetype equals = items.front().indexOf('=');
    if (equals < 0) {
        return false;
    }
    if (QUrl::fromPercentEncoding(items.front().left(equals).toUtf8()) != "fileKey") {
        return false;
    }
    const QByteArray value = items.front().mid(equals + 1).toUtf8();
    QByteArray decoded = QByteArray::fromPercentEncoding(QByteArray(value).replace('+', ' '));
    return MirelServiceConfiguration::isValidFileKey(decoded.toStdString());
}

}  // namespace

std::vector<const std::string*> MirelServiceEndpoints::allPaths() const {
    return {&emailCode,
            &wechatLoginStart,
            &wechatLoginStatus,
            &bindingEmailCode,
            &emailBinding,
            &wechatBinding,
            &wechatUnbinding,
            &oauthToken,
            &tokenLogout,
            &currentUser,
            &account,
            &fileUpload,
            &filePreview,
            &crashReports,
            &resourceCatalog,
            &resourceAuthorization,
            &communityQRCode,
            &appMessages,
            &supportConversation,
            &supportMessages,
            &supportRead,
            &supportAttachments};
}

MirelServiceConfiguration::MirelServiceConfiguration(std::string baseURL, std::string oauthClientID,
                                                     std::string oauthClientCredential,
                                                     double requestTimeout,
                                                     MirelServiceEndpoints endpoints,
                                                     bool allowsInsecureLoopback)
    : oauthClientID_(std::move(oauthClientID)),
      oauthClientCredential_(std::move(oauthClientCredential)),
      requestTimeout_(requestTimeout),
      endpoints_(std::move(endpoints)) {
    const QUrl url(qt(baseURL), QUrl::StrictMode);
    if (!url.isValid() || url.isRelative()) {
        throw configurationFailure("服务地址无效。");
    }
    // An empty user, query or fragment counts as present: look at the text itself.
    const QString text = qt(baseURL);
    const qsizetype authorityStart = text.indexOf("://");
    const QString authority =
        authorityStart < 0 ? QString() : text.mid(authorityStart + 3).section('/', 0, 0);
    if (url.host().isEmpty() || authority.contains('@') || text.contains('?') ||
        text.contains('#')) {
        throw configurationFailure("服务地址无效。");
    }
    const QString scheme = url.scheme().toLower();
    const QString host = url.host().toLower();
    const bool loopback = host == "localhost" || host == "127.0.0.1" || host == "::1";
    if (scheme != "https" && !(scheme == "http" && allowsInsecureLoopback && loopback)) {
        throw configurationFailure("服务地址必须使用 HTTPS。");
    }
    if (oauthClientID_.empty() || oauthClientCredential_.empty() || std::isnan(requestTimeout_) ||
        requestTimeout_ < 1 || requestTimeout_ > 120) {
        throw configurationFailure("账户服务配置不完整。");
    }
    for (const std::string* path : endpoints_.allPaths()) {
        if (path->empty() || path->front() != '/' || path->starts_with("//") ||
            path->find("://") != std::string::npos || path->find('?') != std::string::npos) {
            throw configurationFailure("账户服务路径无效。");
        }
    }
    baseURL_ = utf8(url.toString(QUrl::FullyEncoded));
}

std::optional<MirelServiceConfiguration> MirelServiceConfiguration::fromBuildSettings() {
    std::string base = MIREL_SERVICE_BASE_URL;
    if (const char* override = std::getenv("MIREL_SERVICE_URL"); override != nullptr) {
        base = override;
    }
    std::string credential = MIREL_SERVICE_CLIENT_CREDENTIAL;
    if (const char* override = std::getenv("MIREL_SERVICE_CLIENT_CREDENTIAL");
        override != nullptr) {
        credential = override;
    }
    if (base.empty()) {
        return std::nullopt;
    }
    return MirelServiceConfiguration(base, "mirel", credential, 15, MirelServiceEndpoints{});
}

std::string MirelServiceConfiguration::url(std::string_view path,
                                           const QueryItems& queryItems) const {
    std::string_view base = baseURL_;
    while (!base.empty() && base.front() == '/') {
        base.remove_prefix(1);
    }
    while (!base.empty() && base.back() == '/') {
        base.remove_suffix(1);
    }
    QUrl url(qt(std::string(base) + std::string(path)), QUrl::StrictMode);
    if (!url.isValid() || url.isRelative()) {
        throw configurationFailure("无法构造账户服务地址。");
    }
    if (!queryItems.empty()) {
        QUrlQuery query;
        for (const auto& [name, value] : queryItems) {
            query.addQueryItem(QUrl::toPercentEncoding(qt(name)),
                               value ? QString(QUrl::toPercentEncoding(qt(*value))) : QString());
        }
        url.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
    }
    if (!url.isValid()) {
        throw configurationFailure("无法构造账户服务地址。");
    }
    return utf8(url.toString(QUrl::FullyEncoded));
}

std::optional<std::string> MirelServiceConfiguration::avatarURL(
    const std::optional<std::string>& address) const {
    if (!address) {
        return std::nullopt;
    }
    const std::string trimmed = support::trimmingWhitespaceAndNewlines(*address);
    if (trimmed.empty()) {
        return std::nullopt;
    }
    const QString text = qt(trimmed);
    QUrl candidate(text, QUrl::StrictMode);
    if (!candidate.isValid() || text.contains('#')) {
        return std::nullopt;
    }
    const QUrl base(qt(baseURL_));
    if (!candidate.scheme().isEmpty() || text.startsWith("//")) {
        const qsizetype authorityStart = text.indexOf("//");
        const QString authority = text.mid(authorityStart + 2).section('/', 0, 0);
        if (authority.contains('@')) {
            return std::nullopt;
        }
        const QUrl expected(qt(url(endpoints_.filePreview)));
        if (candidate.path(QUrl::FullyEncoded) != expected.path(QUrl::FullyEncoded) ||
            !validPreviewQuery(candidate) || !sameOrigin(candidate, base)) {
            return std::nullopt;
        }
        return utf8(candidate.toString(QUrl::FullyEncoded));
    }
    if (!text.startsWith('/') || text.startsWith("//")) {
        return std::nullopt;
    }
    if (candidate.path(QUrl::FullyEncoded) != qt(endpoints_.filePreview) ||
        !validPreviewQuery(candidate)) {
        return std::nullopt;
    }
    QUrl resolved = base;
    QString basePath = base.path(QUrl::FullyEncoded);
    if (basePath.endsWith('/')) {
        basePath.chop(1);
    }
    resolved.setPath(basePath + candidate.path(QUrl::FullyEncoded), QUrl::StrictMode);
    resolved.setQuery(candidate.query(QUrl::FullyEncoded), QUrl::StrictMode);
    if (!resolved.isValid() || !sameOrigin(resolved, base)) {
        return std::nullopt;
    }
    return utf8(resolved.toString(QUrl::FullyEncoded));
}

bool MirelServiceConfiguration::isValidFileKey(std::string_view key) {
    if (key.empty() || key.size() > 512 || key.front() == '/') {
        return false;
    }
    if (key.find_first_of("\\?#") != std::string_view::npos) {
        return false;
    }
    std::optional<std::u32string> scalars = support::decodeUTF8(key);
    if (!scalars) {
        return false;
    }
    for (char32_t scalar : *scalars) {
        if (scalar < 0x20 || (scalar >= 0x7F && scalar <= 0x9F)) {
            return false;
        }
    }
    return support::hasOnlyProperPathComponents(key);
}

}  // namespace mirel::account

// The build-time settings above are this file's alone; they do not reach the next source of a unity
// batch.
#undef MIREL_SERVICE_BASE_URL
#undef MIREL_SERVICE_CLIENT_CREDENTIAL
