#include "Mirel/Account/Views/DashboardWechatLoginPanel.h"

#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

#include <chrono>

#include "Mirel/Widgets/Icons.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Typography.h"

namespace mirel::account {

namespace {

using widgets::localized;
using Decision = DashboardWechatNavigationPolicy::Decision;

// Fits WeChat's QR login page into the small card and turns its success page into one line.
constexpr const char* kRestylingScript = R"JS((function () {
  var style = document.createElement('style');
  var s = 'html.mirel-wechat-authorization-success ';
  style.textContent = [
    'html, body, #tpl_for_iframe, .web_qrcode_panel_area, .web_qrcode_panel_normal_login, .old-template, .old-template .main, .old-template .loginPanel, .old-template .panelContent, .web_qrcode_panel_wrp, .web_qrcode_panel, .web_qrcode_panel_quick_login { height: 100% !important; min-height: 100% !important; box-sizing: border-box !important; }',
    'html, body { margin: 0 !important; overflow: hidden !important; }',
    '.old-template .loginPanel, .old-template .panelContent, .web_qrcode_panel, .web_qrcode_panel_quick_login { position: relative !important; }',
    '.old-template .wrp_code, .web_qrcode_panel .web_qrcode_initial_context, .web_qrcode_panel_quick_login .qlogin_mod { position: absolute !important; top: 50% !important; left: 50% !important; margin: 0 !important; transform: translate(-50%, -50%) !important; }',
    '.old-template .qrcode { margin: 0 !important; }',
    '.web_qrcode_panel_quick_login .qlogin_mod { width: 100% !important; }',
    s + 'body { background: transparent !important; }',
    s + 'main { min-height: 100vh !important; padding: 0 !important; }',
    s + 'section { display: flex !important; align-items: center !important; justify-content: center !important; gap: 12px !important; max-width: none !important; padding: 0 !important; background: transparent !important; border: 0 !important; border-radius: 0 !important; box-shadow: none !important; }',
    s + 'section::before { content: "\u2713"; display: grid; place-items: center; width: 30px; height: 30px; flex: 0 0 30px; border-radius: 50%; background: #07c160; color: white; font-size: 20px; font-weight: 700; line-height: 1; }',
    s + 'h1 { margin: 0 !important; font-size: 24px !important; line-height: 1.25 !important; }',
    s + 'p { display: none !important; }'
  ].join('\n');
  document.head.appendChild(style);
  if ((document.title || '').trim() === '微信授权成功') {
    document.documentElement.classList.add('mirel-wechat-authorization-success');
  }
})();)JS";

bool isFrameNavigation(QWebEngineUrlRequestInfo::ResourceType type) {
    return type == QWebEngineUrlRequestInfo::ResourceTypeMainFrame ||
           type == QWebEngineUrlRequestInfo::ResourceTypeSubFrame;
}

// Refuses, on the network side, every frame request the policy does not allow (a second line
// behind the page's own navigation check).
class NavigationInterceptor final : public QWebEngineUrlRequestInterceptor {
public:
    NavigationInterceptor(DashboardWechatNavigationPolicy policy, QObject* parent)
        : QWebEngineUrlRequestInterceptor(parent), policy_(std::move(policy)) {}

    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        if (isFrameNavigation(info.resourceType()) &&
            policy_.decide(info.requestUrl().toString(QUrl::FullyEncoded).toStdString()) !=
                Decision::allow) {
            info.block(true);
        }
    }

private:
    DashboardWechatNavigationPolicy policy_;
};

// Catches what a page wants to open in a new window so that it loads in the same view.
class NewWindowCatcher final : public QWebEnginePage {
public:
    NewWindowCatcher(QWebEngineProfile* profile, QWebEnginePage* target)
        : QWebEnginePage(profile, target), target_(target) {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override {
        if (!url.isEmpty()) {
            target_->load(url);
        }
        deleteLater();
        return false;
    }

private:
    QWebEnginePage* target_;
};

class AuthorizationPage final : public QWebEnginePage {
public:
    AuthorizationPage(QWebEngineProfile* profile, const DashboardWechatNavigationPolicy& policy,
                      QObject* parent)
        : QWebEnginePage(profile, parent), policy_(policy) {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override {
        switch (policy_.decide(url.toString(QUrl::FullyEncoded).toStdString())) {
            case Decision::allow:
                return true;
            case Decision::openExternally:
                QDesktopServices::openUrl(url);
                return false;
            case Decision::cancel:
                return false;
        }
        return false;
    }
    QWebEnginePage* createWindow(WebWindowType) override {
        return new NewWindowCatcher(profile(), this);
    }

private:
    DashboardWechatNavigationPolicy policy_;
};

}  // namespace

// One web view with its own off-the-record profile; the page goes before the profile.
class DashboardWechatLoginPanel::AuthorizationWebView final : public QWidget {
public:
    AuthorizationWebView(const DashboardWechatNavigationPolicy& policy, QWidget* parent)
        : QWidget(parent) {
        profile_ = new QWebEngineProfile(this);                  // no storage name: off the record
        profile_->setHttpCacheType(QWebEngineProfile::NoCache);  // never served from a cache
        profile_->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        profile_->setUrlRequestInterceptor(new NavigationInterceptor(policy, profile_));
        page_ = new AuthorizationPage(profile_, policy, this);
        page_->setZoomFactor(0.68);
        page_->setBackgroundColor(Qt::transparent);
        view_ = new QWebEngineView(this);
        view_->setPage(page_);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view_);
    }
    ~AuthorizationWebView() override {
        view_->setPage(nullptr);
        delete page_;
    }
    QWebEnginePage* page() const { return page_; }
    void load(const QString& address) { page_->load(QUrl(address)); }

private:
    QWebEngineProfile* profile_ = nullptr;
    QWebEnginePage* page_ = nullptr;
    QWebEngineView* view_ = nullptr;
};

DashboardWechatLoginPanel::DashboardWechatLoginPanel(QString cancelKey,
                                                     DashboardWechatNavigationPolicy policy,
                                                     QWidget* parent)
    : QWidget(parent), cancelKey_(std::move(cancelKey)), policy_(std::move(policy)) {
    const auto colorName = [](const QColor& color) { return color.name(QColor::HexRgb); };
    card_ = new QWidget(this);
    card_->setObjectName("wechatCard");
    card_->setFixedSize(236, 226);
    card_->setAttribute(Qt::WA_StyledBackground);
    card_->setStyleSheet(QString("#wechatCard { background: white; border: 1px solid %1; "
                                 "border-radius: 14px; }")
                             .arg(colorName(widgets::Palette::dashboardBorder())));
    layers_ = new QStackedLayout(card_);
    layers_->setStackingMode(QStackedLayout::StackAll);
    layers_->setContentsMargins(1, 1, 1, 1);

    loadingOverlay_ = new QWidget(card_);
    auto* loading = new QVBoxLayout(loadingOverlay_);
    loadingText_ = new QLabel(loadingOverlay_);
    loadingText_->setTextFormat(Qt::PlainText);
    loadingText_->setAlignment(Qt::AlignCenter);
    loadingText_->setFont(widgets::Typography::font(12));
    loadingText_->setStyleSheet(
        QString("color: %1;").arg(colorName(widgets::Palette::dashboardTextSecondary())));
    loading->addStretch();
    loading->addWidget(loadingText_);
    loading->addStretch();
    layers_->addWidget(loadingOverlay_);

    // The failure covers the page only as far as its inset content reaches.
    failureOverlay_ = new QWidget(card_);
    auto* inset = new QVBoxLayout(failureOverlay_);
    inset->setContentsMargins(20, 20, 20, 20);
    auto* failureContent = new QWidget(failureOverlay_);
    failureContent->setObjectName("wechatFailure");
    failureContent->setAttribute(Qt::WA_StyledBackground);
    failureContent->setStyleSheet("#wechatFailure { background: white; }");
    inset->addWidget(failureContent);
    auto* failure = new QVBoxLayout(failureContent);
    failure->setContentsMargins(0, 0, 0, 0);
    failure->setSpacing(10);
    failureText_ = new QLabel(failureContent);
    failureText_->setTextFormat(Qt::PlainText);
    failureText_->setWordWrap(true);
    failureText_->setAlignment(Qt::AlignCenter);
    failureText_->setFont(widgets::Typography::font(12));
    failureText_->setStyleSheet(
        QString("color: %1;").arg(colorName(widgets::Palette::dashboardTextSecondary())));
    reloadButton_ = new QPushButton(failureContent);
    reloadButton_->setFlat(true);
    reloadButton_->setCursor(Qt::PointingHandCursor);
    reloadButton_->setStyleSheet(
        QString("color: %1;").arg(colorName(widgets::Palette::dashboardBlue())));
    auto* failureIcon = new QLabel(failureContent);
    failureIcon->setAlignment(Qt::AlignCenter);
    failureIcon->setPixmap(
        widgets::Icons::icon("exclamationmark.circle", widgets::Palette::dashboardDanger())
            .pixmap(20, 20));
    failure->addStretch();
    failure->addWidget(failureIcon);
    failure->addWidget(failureText_);
    failure->addWidget(reloadButton_, 0, Qt::AlignHCenter);
    failure->addStretch();
    layers_->addWidget(failureOverlay_);

    cancelButton_ = new QPushButton(this);
    cancelButton_->setFlat(true);
    cancelButton_->setCursor(Qt::PointingHandCursor);
    cancelButton_->setFont(widgets::Typography::font(12, QFont::Medium));
    cancelButton_->setStyleSheet(
        QString("color: %1;").arg(colorName(widgets::Palette::dashboardBlue())));

    auto* column = new QVBoxLayout(this);
    column->setSpacing(16);
    column->addWidget(card_, 0, Qt::AlignHCenter);
    column->addWidget(cancelButton_, 0, Qt::AlignHCenter);

    connect(reloadButton_, &QPushButton::clicked, this, &DashboardWechatLoginPanel::reload);
    connect(cancelButton_, &QPushButton::clicked, this,
            &DashboardWechatLoginPanel::cancelRequested);
    widgets::Localization::shared().track(this, [this] {
        loadingText_->setText(localized("account.wechat.connecting"));
        failureText_->setText(localized("account.wechat.loadFailed"));
        reloadButton_->setText(localized("account.wechat.reload"));
        cancelButton_->setText(localized(cancelKey_.toStdString()));
        if (loadFailure_) {
            loadFailure_ = failureText_->text();
        }
    });
    refresh();
}

DashboardWechatLoginPanel::~DashboardWechatLoginPanel() = default;

std::optional<std::string> DashboardWechatLoginPanel::authorizationURL() const {
    if (!challenge_) {
        return std::nullopt;
    }
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(challenge_->expiresAt.time_since_epoch())
            .count();
    return wechatAuthorizationAddress(challenge_->authorizationURL, seconds);
}

void DashboardWechatLoginPanel::setChallenge(
    const std::optional<DashboardWechatLoginChallenge>& challenge) {
    if (challenge_ == challenge) {
        return;
    }
    const std::optional<std::string> before = authorizationURL();
    challenge_ = challenge;
    const std::optional<std::string> address = authorizationURL();
    if (!address) {
        delete webView_;
        webView_ = nullptr;
    } else if (!webView_) {
        rebuildWebView();
    } else if (address != before) {
        webView_->load(QString::fromStdString(*address));
    }
    refresh();
}

void DashboardWechatLoginPanel::rebuildWebView() {
    delete webView_;
    webView_ = nullptr;
    const std::optional<std::string> address = authorizationURL();
    if (!address) {
        return;
    }
    webView_ = new AuthorizationWebView(policy_, card_);
    layers_->insertWidget(0, webView_);
    QWebEnginePage* page = webView_->page();
    connect(page, &QWebEnginePage::loadFinished, this, [this, page](bool succeeded) {
        if (succeeded) {
            pageReady();
            page->runJavaScript(QString::fromUtf8(kRestylingScript));
        } else {
            pageFailed();
        }
    });
    webView_->load(QString::fromStdString(*address));
}

void DashboardWechatLoginPanel::reload() {
    loadFailure_.reset();
    isLoading_ = true;
    rebuildWebView();
    refresh();
}

void DashboardWechatLoginPanel::pageReady() {
    isLoading_ = false;
    loadFailure_.reset();
    refresh();
}

void DashboardWechatLoginPanel::pageFailed() {
    isLoading_ = false;
    loadFailure_ = localized("account.wechat.loadFailed");
    refresh();
}

void DashboardWechatLoginPanel::refresh() {
    const bool loading = !challenge_ || isLoading_;
    loadingOverlay_->setVisible(loading);
    failureOverlay_->setVisible(!loading && loadFailure_.has_value());
    if (loading) {
        loadingOverlay_->raise();
    } else if (loadFailure_) {
        failureOverlay_->raise();
    }
}

}  // namespace mirel::account
