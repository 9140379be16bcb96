/*
 * Tests the WeChat login panel and the two pieces of address logic beside it. The navigation
 * policy is checked as a table of addresses and decisions, and the authorization address by taking
 * the result apart again. The panel is driven through its page callbacks (pageReady, pageFailed,
 * pageFinished), so its loading and failure states are tested without a real page. The last test
 * gives it a web view module that cannot be loaded.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QUrlQuery>

#include "Mirel/Account/Views/DashboardWechatLoginPanel.h"
#include "Mirel/WebViews/WebViewModule.h"
#include "Mirel/Widgets/Localization.h"

namespace mirel::account::testing {
namespace {

using Decision = DashboardWechatNavigationPolicy::Decision;

TEST(DashboardWechatNavigationPolicy, AllowsOnlyTheTwoHostsOverHttps) {
    // Written in mixed case on purpose: the rows below use lower case and must still match, as
    // hosts compare without regard to case.
    const DashboardWechatNavigationPolicy policy(std::string("API.Mirel.example"));
    struct Case {
        const char* url;
        Decision decision;
    };
    // Hosts must match whole: neither a subdomain in front of an allowed host nor another domain
    // behind it is accepted. The right host over plain http is cancelled too. Only the weixin
    // scheme is handed to the system, in any letter case.
    const Case cases[] = {
        {"https://open.weixin.qq.com/connect/qrconnect?appid=1", Decision::allow},
        {"https://api.mirel.example/app/auth/wechat/callback", Decision::allow},
        {"HTTPS://OPEN.WEIXIN.QQ.COM/x", Decision::allow},
        {"about:blank", Decision::allow},
        {"WEIXIN://dl/business/?t=abc", Decision::openExternally},
        {"http://open.weixin.qq.com/connect", Decision::cancel},
        {"https://evil.example/phish", Decision::cancel},
        {"https://sub.open.weixin.qq.com/x", Decision::cancel},
        {"https://open.weixin.qq.com.evil.example/x", Decision::cancel},
        {"javascript:alert(1)", Decision::cancel},
        {"file:///etc/passwd", Decision::cancel},
        {"no-scheme-at-all", Decision::cancel},
        {"", Decision::cancel},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(policy.decide(test.url), test.decision) << test.url;
    }
    // The same host is allowed above. Without a configured service host it is cancelled.
    EXPECT_EQ(DashboardWechatNavigationPolicy(std::nullopt).decide("https://api.mirel.example/"),
              Decision::cancel);
}

// Parameters already present are replaced, not repeated: login_type=web goes and login_type=jssdk
// is appended with the other fixed ones, while appid and state keep their values and order. The
// second argument becomes ts, and #frag gives way to the fixed fragment.
TEST(DashboardWechatNavigationPolicy, TheAddressUpsertsTheLoginParametersAndTheFragment) {
    const std::optional<std::string> address = wechatAuthorizationAddress(
        "https://open.weixin.qq.com/connect/qrconnect?appid=wx1&login_type=web&state=s#frag",
        1700000000);
    ASSERT_TRUE(address);
    const QUrl url(QString::fromStdString(*address));
    QStringList names;
    for (const auto& item : QUrlQuery(url).queryItems()) {
        names << item.first + "=" + item.second;
    }
    EXPECT_EQ(names, (QStringList{"appid=wx1", "state=s", "login_type=jssdk", "self_redirect=false",
                                  "stylelite=1", "color_scheme=light", "ts=1700000000"}));
    EXPECT_EQ(url.fragment(), "wechat_redirect");
    // Text that is no usable address gives an empty result, not a patched-up one.
    EXPECT_FALSE(wechatAuthorizationAddress("not a url", 1));
}

TEST(DashboardWechatLoginPanel, ShowsTheLoadingLineUntilThePageReportsAndReloadsAfterAFailure) {
    mirel::account::DashboardWechatLoginPanel panel(
        "account.wechat.useEmail", mirel::account::DashboardWechatNavigationPolicy(std::nullopt));
    // No challenge was set, so there is no address yet, and the panel counts as loading.
    EXPECT_FALSE(panel.authorizationURL());
    EXPECT_TRUE(panel.isLoading());
    panel.pageFailed();
    ASSERT_TRUE(panel.loadFailure());
    EXPECT_EQ(*panel.loadFailure(), widgets::localized("account.wechat.loadFailed"));
    // A page that reports itself ready clears an earlier failure and ends the loading.
    panel.pageReady();
    EXPECT_FALSE(panel.loadFailure());
    EXPECT_FALSE(panel.isLoading());
    panel.pageFailed();
    // Starting over drops the failure and returns to loading, the state the cancelled load below
    // must leave alone.
    panel.reload();
    EXPECT_TRUE(panel.isLoading());
    EXPECT_FALSE(panel.loadFailure());
    // A load superseded by the next one (or stopped) is no failure: loading goes on, and a page
    // shown stays shown.
    panel.pageFinished(webviews::WebLoadOutcome::cancelled);
    EXPECT_TRUE(panel.isLoading());
    EXPECT_FALSE(panel.loadFailure());
    panel.pageFinished(webviews::WebLoadOutcome::succeeded);
    panel.pageFinished(webviews::WebLoadOutcome::cancelled);
    EXPECT_FALSE(panel.isLoading());
    EXPECT_FALSE(panel.loadFailure());
    // Unlike a cancelled load, a failed one counts even after a page was shown.
    panel.pageFinished(webviews::WebLoadOutcome::failed);
    EXPECT_TRUE(panel.loadFailure());
    panel.reload();
    int cancels = 0;
    QObject::connect(&panel, &DashboardWechatLoginPanel::cancelRequested, [&] { ++cancels; });
    Q_EMIT panel.cancelRequested();
    EXPECT_EQ(cancels, 1);
}

TEST(DashboardWechatLoginPanel, WithoutTheWebViewModuleTheCardSaysSoInPlaceOfThePage) {
    // The only candidate path does not exist, so loading the module fails. Declared before the
    // panel, which receives a pointer to it.
    webviews::WebViewModule missing({QStringLiteral("/nonexistent/libMirelWebViews.so")});
    DashboardWechatLoginPanel panel("account.wechat.useEmail",
                                    DashboardWechatNavigationPolicy(std::nullopt), nullptr,
                                    &missing);
    panel.setChallenge(DashboardWechatLoginChallenge{
        "transaction", "credential", "https://open.weixin.qq.com/connect/qrconnect?appid=a",
        std::chrono::system_clock::now() + std::chrono::minutes(5), 2});
    // The address is formed from the challenge even though there is no web view to open it.
    ASSERT_TRUE(panel.authorizationURL());
    EXPECT_EQ(panel.webView(), nullptr);
    EXPECT_FALSE(panel.isLoading());
    ASSERT_TRUE(panel.loadFailure());
    EXPECT_EQ(*panel.loadFailure(), widgets::localized("account.wechat.webViewMissing"));
    // Searches the labels at any depth below the panel by exact text; it does not ask whether the
    // label is visible.
    const auto shows = [&panel](const QString& text) {
        for (const QLabel* label : panel.findChildren<QLabel*>()) {
            if (label->text() == text) {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(shows(widgets::localized("account.wechat.webViewMissing")));
    // A reload cannot help, so it is not offered; asked anyway, it fails the same way.
    EXPECT_TRUE(panel.reloadButton()->isHidden());
    panel.reload();
    EXPECT_EQ(*panel.loadFailure(), widgets::localized("account.wechat.webViewMissing"));
    // The failure follows the language: both sides of the next check are read after the switch, so
    // a text fixed at the time of failure would not match.
    widgets::Localization::shared().setLanguage(widgets::InterfaceLanguage::simplifiedChinese);
    EXPECT_EQ(*panel.loadFailure(), widgets::localized("account.wechat.webViewMissing"));
    // The language is shared by the whole process, so it is put back for the tests that run later.
    widgets::Localization::shared().setLanguage(widgets::InterfaceLanguage::english);
}

}  // namespace
}  // namespace mirel::account::testing
