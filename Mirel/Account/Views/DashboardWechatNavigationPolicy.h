#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mirel::account {

// Where the WeChat authorization web view may go: "about:" pages, and https pages on exactly the
// WeChat web-login host and the account service's host (no subdomains). "weixin:" links are
// handed to the desktop; everything else, plain http included, is refused.
class DashboardWechatNavigationPolicy {
public:
    enum class Decision { allow, cancel, openExternally };

    // `serviceHost` is the host of the configured account service (none: WeChat only).
    explicit DashboardWechatNavigationPolicy(std::optional<std::string> serviceHost);
    // The policy of this build's service configuration.
    static DashboardWechatNavigationPolicy forConfiguredService();

    Decision decide(std::string_view url) const;

private:
    std::optional<std::string> serviceHost_;
};

// The address the panel loads for a challenge's authorization page: its query with
// "login_type"=jssdk, "self_redirect"=false, "stylelite"=1, "color_scheme"=light and "ts"=the
// expiry in whole seconds upserted in that order, and the fragment "wechat_redirect".
std::optional<std::string> wechatAuthorizationAddress(const std::string& authorizationURL,
                                                      std::int64_t expiresAtSeconds);

}  // namespace mirel::account
