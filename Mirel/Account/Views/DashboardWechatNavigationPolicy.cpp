/*
 * Decides, address by address, whether the WeChat authorization web view loads a page, refuses it
 * or hands it to the desktop, and builds the address that view starts from. The service host comes
 * from the build configuration, is kept in lower case and is compared with the host of each https
 * address. The address builder is a free function and does not consult the policy.
 */
#include "Mirel/Account/Views/DashboardWechatNavigationPolicy.h"

#include <QUrl>
#include <QUrlQuery>

#include "Mirel/Account/Service/MirelServiceConfiguration.h"

namespace mirel::account {

DashboardWechatNavigationPolicy::DashboardWechatNavigationPolicy(
    std::optional<std::string> serviceHost) {
    // An empty host, which QUrl gives for a base URL without one, counts as no host at all.
    if (serviceHost && !serviceHost->empty()) {
        serviceHost_ = QString::fromStdString(*serviceHost).toLower().toStdString();
    }
}

DashboardWechatNavigationPolicy DashboardWechatNavigationPolicy::forConfiguredService() {
    const std::optional<MirelServiceConfiguration> configuration =
        MirelServiceConfiguration::fromBuildSettings();
    // Without a configuration the policy still works: serviceHost_ stays unset and only the WeChat
    // host passes the https check.
    if (!configuration) {
        return DashboardWechatNavigationPolicy(std::nullopt);
    }
    return DashboardWechatNavigationPolicy(
        QUrl(QString::fromStdString(configuration->baseURL())).host().toStdString());
}

DashboardWechatNavigationPolicy::Decision DashboardWechatNavigationPolicy::decide(
    std::string_view address) const {
    const QUrl url(QString::fromUtf8(address.data(), static_cast<qsizetype>(address.size())));
    // A scheme is required, so a bare "example.com/page" is cancelled.
    if (address.empty() || !url.isValid() || url.scheme().isEmpty()) {
        return Decision::cancel;
    }
    const QString scheme = url.scheme().toLower();
    if (scheme == "weixin") {
        return Decision::openExternally;
    }
    if (scheme == "about") {
        return Decision::allow;
    }
    if (scheme != "https") {
        return Decision::cancel;
    }
    const std::string host = url.host().toLower().toStdString();
    if (host.empty()) {
        return Decision::cancel;
    }
    if (host == MirelServiceConfiguration::kWechatOpenPlatformHost ||
        (serviceHost_ && host == *serviceHost_)) {
        return Decision::allow;
    }
    return Decision::cancel;
}

std::optional<std::string> wechatAuthorizationAddress(const std::string& authorizationURL,
                                                      std::int64_t expiresAtSeconds) {
    QUrl url(QString::fromStdString(authorizationURL), QUrl::StrictMode);
    if (!url.isValid() || url.isRelative()) {
        return std::nullopt;
    }
    QUrlQuery query(url);
    QList<QPair<QString, QString>> items = query.queryItems(QUrl::FullyEncoded);
    // Drops every item of that name before appending, so no duplicate survives and the new item
    // goes last: "a=1&ts=5&ts=6" ends as a=1, the four fixed items, then a single ts.
    const auto upsert = [&items](const QString& name, const QString& value) {
        items.removeIf([&name](const QPair<QString, QString>& item) { return item.first == name; });
        items.append({name, value});
    };
    upsert("login_type", "jssdk");
    upsert("self_redirect", "false");
    upsert("stylelite", "1");
    upsert("color_scheme", "light");
    upsert("ts", QString::number(expiresAtSeconds));
    query.setQueryItems(items);
    url.setQuery(query);
    url.setFragment("wechat_redirect");
    if (!url.isValid()) {
        return std::nullopt;
    }
    return url.toString(QUrl::FullyEncoded).toStdString();
}

}  // namespace mirel::account
