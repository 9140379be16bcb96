#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mirel::account {

// The endpoint paths of the web service, relative to the base address.
struct MirelServiceEndpoints {
    std::string emailCode = "/app/mail/code";
    std::string wechatLoginStart = "/app/auth/wechat/login/start";
    std::string wechatLoginStatus = "/app/auth/wechat/login/status";
    std::string bindingEmailCode = "/app-user/bind/email/code";
    std::string emailBinding = "/app-user/bind/email";
    std::string wechatBinding = "/app-user/bind/wechat/desktop";
    std::string wechatUnbinding = "/app-user/bind/wechat";
    std::string oauthToken = "/oauth2/token";
    std::string tokenLogout = "/token/logout";
    std::string currentUser = "/app-user/info";
    std::string account = "/app-user/account";
    std::string fileUpload = "/app/file/upload";
    std::string filePreview = "/app/file/preview";
    std::string crashReports = "/app/mirel/crash-reports";
    std::string resourceCatalog = "/app/mirel/resources/catalog";
    std::string resourceAuthorization = "/app/mirel/resources";
    std::string communityQRCode = "/app/community/mirel";
    std::string appMessages = "/app/messages";
    std::string supportConversation = "/support/client/conversation";
    std::string supportMessages = "/support/client/messages";
    std::string supportRead = "/support/client/read";
    std::string supportAttachments = "/support/client/attachments";

    friend bool operator==(const MirelServiceEndpoints&, const MirelServiceEndpoints&) = default;
    std::vector<const std::string*> allPaths() const;
};

using QueryItems = std::vector<std::pair<std::string, std::optional<std::string>>>;

// The validated description of how the application reaches the web service.
class MirelServiceConfiguration {
public:
    // Throws AccountFailure (invalidArgument) when the address, identity, timeout or a path is
    // unusable. `allowsInsecureLoopback` admits http on localhost, 127.0.0.1 and ::1 only.
    MirelServiceConfiguration(std::string baseURL, std::string oauthClientID,
                              std::string oauthClientCredential, double requestTimeout,
                              MirelServiceEndpoints endpoints, bool allowsInsecureLoopback = false);

    // The configuration of this build: the base address from the MIREL_SERVICE_URL environment
    // variable or, failing that, the address the build was configured with; none when neither
    // is set (the account features then report that no service is configured).
    static std::optional<MirelServiceConfiguration> fromBuildSettings();
    // The host of WeChat's web QR login page (the only host besides it the web view admits is
    // the account service's).
    static constexpr std::string_view kWechatOpenPlatformHost = "open.weixin.qq.com";

    const std::string& baseURL() const { return baseURL_; }
    const std::string& oauthClientID() const { return oauthClientID_; }
    const std::string& oauthClientCredential() const { return oauthClientCredential_; }
    double requestTimeout() const { return requestTimeout_; }
    const MirelServiceEndpoints& endpoints() const { return endpoints_; }

    // Base address without its outer "/" followed by the path; query only when items are given.
    // Throws AccountFailure "无法构造账户服务地址。".
    std::string url(std::string_view path, const QueryItems& queryItems = {}) const;

    // The only way a server-supplied avatar address becomes fetchable with the bearer token:
    // same origin as the service, the exact preview path, exactly one valid "fileKey".
    std::optional<std::string> avatarURL(const std::optional<std::string>& address) const;

    static bool isValidFileKey(std::string_view key);

    friend bool operator==(const MirelServiceConfiguration&,
                           const MirelServiceConfiguration&) = default;

private:
    std::string baseURL_;
    std::string oauthClientID_;
    std::string oauthClientCredential_;
    double requestTimeout_;
    MirelServiceEndpoints endpoints_;
};

}  // namespace mirel::account
