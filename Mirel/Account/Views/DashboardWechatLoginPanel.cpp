/*
 * Shows a challenge's authorization page in a card whose layers are the web view, a loading line
 * and a failure notice. `setChallenge` derives the address and creates, reuses or deletes the web
 * view; the view's load callback then reports to `pageFinished`, which updates `isLoading_` and
 * `loadFailure_`. `refresh` turns those two fields, the challenge and `webViewMissing_` into what
 * is visible, so a change to any of them has to be followed by a call to it. `reload` takes the
 * same path with a new view.
 */
#include "Mirel/Account/Views/DashboardWechatLoginPanel.h"

#include <QDesktopServices>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <chrono>

#include "Mirel/WebViews/WebViewModule.h"
#include "Mirel/Widgets/Icons.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Typography.h"
#include "Mirel/Widgets/WidgetsAccessibility.h"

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

// The page's options: every navigation checked against the policy, and on the network side every
// frame request too (a second line behind the navigation check); what the page opens in a new
// window loads in the same view, through the same checks.
webviews::WebViewOptions authorizationViewOptions(const DashboardWechatNavigationPolicy& policy) {
    webviews::WebViewOptions options;
    // The policy is captured by value, so the view's callbacks hold their own copy and do not
    // depend on the panel's. It judges the address in its percent-encoded form.
    options.decideNavigation = [policy](const QUrl& url, bool) {
        switch (policy.decide(url.toString(QUrl::FullyEncoded).toStdString())) {
            case Decision::allow:
                return webviews::WebNavigation::allow;
            case Decision::openExternally:
                return webviews::WebNavigation::openExternally;
            case Decision::cancel:
                return webviews::WebNavigation::cancel;
        }
        // Reached only by a value outside the three enumerators, which is then refused rather than
        // let through.
        return webviews::WebNavigation::cancel;
    };
    options.allowRequest = [policy](const QUrl& url, webviews::WebRequestKind kind) {
        const bool frame = kind == webviews::WebRequestKind::mainFrame ||
                           kind == webviews::WebRequestKind::subFrame;
        // Requests for anything but a frame, such as images and scripts, pass without asking the
        // policy. For a frame only `allow` passes: an address the policy would open externally is
        // blocked here, as this callback can only answer yes or no.
        return !frame ||
               policy.decide(url.toString(QUrl::FullyEncoded).toStdString()) == Decision::allow;
    };
    options.openExternally = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    // The zoom for a panel at full size; `rebuildWebView` multiplies it by the panel's scale.
    options.zoomFactor = 0.68;
    return options;
}

// The failure's layer over the page: white inside an inset of `inset` on every side, the page
// showing around it; it takes the clicks over the whole card, as the page is not usable then.
class InsetFailureLayer final : public QWidget {
public:
    InsetFailureLayer(int inset, QWidget* parent) : QWidget(parent), inset_(inset) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect().adjusted(inset_, inset_, -inset_, -inset_), Qt::white);
    }

private:
    int inset_;
};

}  // namespace

DashboardWechatLoginPanel::DashboardWechatLoginPanel(QString cancelKey,
                                                     DashboardWechatNavigationPolicy policy,
                                                     QWidget* parent,
                                                     webviews::WebViewModule* module, qreal scale)
    : QWidget(parent),
      scale_(scale),
      cancelKey_(std::move(cancelKey)),
      policy_(std::move(policy)),
      module_(module ? module : &webviews::WebViewModule::shared()) {
    const auto colorName = [](const QColor& color) { return color.name(QColor::HexRgb); };
    card_ = new QWidget(this);
    card_->setObjectName("wechatCard");
    card_->setFixedSize(length(236), length(226));
    card_->setAttribute(Qt::WA_StyledBackground);
    // The selector names this one object; a bare rule would also give the border and the radius to
    // the labels and buttons inside the card.
    card_->setStyleSheet(QString("#wechatCard { background: white; border: 1px solid %1; "
                                 "border-radius: %2px; }")
                             .arg(colorName(widgets::Palette::dashboardBorder()))
                             .arg(length(14)));
    layers_ = new QStackedLayout(card_);
    // Shows the layers on top of each other instead of one at a time, so the page stays in place
    // under an overlay. Which overlay is visible is decided in `refresh`.
    layers_->setStackingMode(QStackedLayout::StackAll);
    layers_->setContentsMargins(1, 1, 1, 1);

    // The loading line is its own layer, centred over the page: a reader meets the line alone.
    loadingText_ = new QLabel(card_);
    // One widget under two names: the text goes through `loadingText_`, visibility and stacking
    // through `loadingOverlay_`.
    loadingOverlay_ = loadingText_;
    loadingText_->setTextFormat(Qt::PlainText);
    loadingText_->setAlignment(Qt::AlignCenter);
    loadingText_->setFont(widgets::DashboardTypography::font(12 * scale_));
    loadingText_->setStyleSheet(
        QString("color: %1;")
            .arg(colorName(widgets::Palette::messageText(widgets::Appearance::light))));
    layers_->addWidget(loadingOverlay_);

    // The failure covers the page only as far as its inset content reaches: one layer, white
    // inside its margins, holding the failure's controls.
    auto* failureContent = new InsetFailureLayer(length(20), card_);
    failureOverlay_ = failureContent;
    auto* failure = new QVBoxLayout(failureContent);
    // The same 20 as the layer's painted inset, so the text and the button stand on white. Change
    // both together.
    failure->setContentsMargins(length(20), length(20), length(20), length(20));
    failure->setSpacing(length(10));
    failureText_ = new QLabel(failureContent);
    failureText_->setTextFormat(Qt::PlainText);
    failureText_->setWordWrap(true);
    failureText_->setAlignment(Qt::AlignCenter);
    failureText_->setFont(widgets::DashboardTypography::font(12 * scale_));
    failureText_->setStyleSheet(
        QString("color: %1;")
            .arg(colorName(widgets::Palette::messageText(widgets::Appearance::light))));
    reloadButton_ = new QPushButton(failureContent);
    reloadButton_->setFlat(true);
    reloadButton_->setCursor(Qt::PointingHandCursor);
    reloadButton_->setStyleSheet(
        QString("color: %1;").arg(colorName(widgets::Palette::dashboardBlue())));
    auto* failureIcon = new QLabel(failureContent);
    // The icon repeats what the text says.
    widgets::markAccessibleHidden(failureIcon);
    failureIcon->setAlignment(Qt::AlignCenter);
    failureIcon->setPixmap(
        widgets::Icons::icon("exclamationmark.circle", widgets::Palette::dashboardDanger())
            .pixmap(length(20), length(20)));
    failure->addStretch();
    failure->addWidget(failureIcon);
    failure->addWidget(failureText_);
    failure->addWidget(reloadButton_, 0, Qt::AlignHCenter);
    failure->addStretch();
    layers_->addWidget(failureOverlay_);

    cancelButton_ = new QPushButton(this);
    cancelButton_->setFlat(true);
    cancelButton_->setCursor(Qt::PointingHandCursor);
    cancelButton_->setFont(widgets::DashboardTypography::font(12 * scale_, QFont::Medium));
    cancelButton_->setStyleSheet(
        QString("color: %1;").arg(colorName(widgets::Palette::dashboardBlue())));

    auto* column = new QVBoxLayout(this);
    column->setSpacing(length(16));
    column->addWidget(card_, 0, Qt::AlignHCenter);
    column->addWidget(cancelButton_, 0, Qt::AlignHCenter);

    connect(reloadButton_, &QPushButton::clicked, this, &DashboardWechatLoginPanel::reload);
    // The panel only passes the request on: it keeps its challenge and its page until the host
    // changes them.
    connect(cancelButton_, &QPushButton::clicked, this,
            &DashboardWechatLoginPanel::cancelRequested);
    widgets::Localization::shared().track(this, [this] {
        // The page's card and the failure over it hold controls: a reader hears them named.
        card_->setAccessibleName(localized("account.wechat.qrCodeAccessibilityLabel"));
        failureOverlay_->setAccessibleName(
            localized("account.wechat.unavailableAccessibilityLabel"));
        loadingText_->setText(localized("account.wechat.connecting"));
        failureText_->setText(failureText());
        reloadButton_->setText(localized("account.wechat.reload"));
        cancelButton_->setText(localized(cancelKey_.toStdString()));
        // The stored failure is a finished text, so it has to be replaced when the language
        // changes. It is touched only if already set, because having a value is what makes
        // `refresh` show the failure.
        if (loadFailure_) {
            loadFailure_ = failureText_->text();
        }
    });
    // No challenge is set yet, so this first call shows the loading line.
    refresh();
}

// Rounds to whole pixels: at a scale of 0.75 the card's 236 by 226 becomes 177 by 170, the height
// being rounded up from 169.5.
int DashboardWechatLoginPanel::length(qreal points) const {
    return qRound(points * scale_);
}

DashboardWechatLoginPanel::~DashboardWechatLoginPanel() {
    // The page goes while the panel its callbacks reach is still whole.
    delete webView_;
}

std::optional<std::string> DashboardWechatLoginPanel::authorizationURL() const {
    if (!challenge_) {
        return std::nullopt;
    }
    // The cast drops fractions of a second, so two expiry times within the same second pass the
    // same number on.
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(challenge_->expiresAt.time_since_epoch())
            .count();
    return wechatAuthorizationAddress(challenge_->authorizationURL, seconds);
}

// An equal challenge returns early and leaves the running page alone. Otherwise the view is
// deleted, created or pointed at the new address; if the challenge changed but its address did
// not, the loaded page stays as it is.
void DashboardWechatLoginPanel::setChallenge(
    const std::optional<DashboardWechatLoginChallenge>& challenge) {
    if (challenge_ == challenge) {
        return;
    }
    // Has to be read before `challenge_` is overwritten, since the address is computed from that
    // field on each call.
    const std::optional<std::string> before = authorizationURL();
    challenge_ = challenge;
    const std::optional<std::string> address = authorizationURL();
    // Covers a cleared challenge as well as one whose address cannot be formed.
    if (!address) {
        delete webView_;
        webView_ = nullptr;
    } else if (!webView_) {
        rebuildWebView();
    } else if (address != before) {
        webView_->load(QUrl(QString::fromStdString(*address)));
    }
    refresh();
}

// Replaces the view and starts the load, or leaves none when there is no address. It does not call
// `refresh`; both callers do so afterwards.
void DashboardWechatLoginPanel::rebuildWebView() {
    delete webView_;
    webView_ = nullptr;
    const std::optional<std::string> address = authorizationURL();
    if (!address) {
        return;
    }
    webviews::WebViewOptions options = authorizationViewOptions(policy_);
    // At a panel scale of 0.5 the page's zoom becomes 0.34, so the page shrinks along with the
    // card.
    options.zoomFactor *= scale_;
    // The callbacks capture the panel itself, which is why the destructor deletes the view first.
    // They test `webView_` because it is null until `createView` has returned.
    options.newWindowRequested = [this](const QUrl& url) {
        if (webView_) {
            webView_->load(url);
        }
    };
    options.loadFinished = [this](webviews::WebLoadOutcome outcome) {
        pageFinished(outcome);
        // The script runs after each successful load, because a new document starts without the
        // added style. That is also how the success page gets its class: its title is checked when
        // it has loaded.
        if (outcome == webviews::WebLoadOutcome::succeeded && webView_) {
            webView_->runJavaScript(QString::fromUtf8(kRestylingScript));
        }
    };
    webView_ = module_->createView(options, card_);
    if (!webView_) {
        // The flag must be set before `failureText` is called, which picks its message by it. It
        // is not cleared again, so the panel keeps reporting the missing view and hides the reload
        // button from then on.
        webViewMissing_ = true;
        isLoading_ = false;
        loadFailure_ = failureText();
        return;
    }
    // Index 0 puts the page ahead of the overlays in the layout; `refresh` raises the overlay that
    // is due.
    layers_->insertWidget(0, webView_);
    webView_->load(QUrl(QString::fromStdString(*address)));
}

// The state is set to loading before the rebuild, because the rebuild may overwrite it: if no view
// can be created, it sets `isLoading_` to false and stores a failure, which the reverse order
// would wipe out.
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

void DashboardWechatLoginPanel::pageFinished(webviews::WebLoadOutcome outcome) {
    switch (outcome) {
        case webviews::WebLoadOutcome::succeeded:
            pageReady();
            return;
        case webviews::WebLoadOutcome::failed:
            pageFailed();
            return;
        case webviews::WebLoadOutcome::cancelled:
            // A load superseded by the next one (a new challenge's address, a redirect) or
            // stopped is no failure: the overlay waits for the load that follows.
            return;
    }
}

// The view is kept under the failure layer; `reload` is what replaces it.
void DashboardWechatLoginPanel::pageFailed() {
    isLoading_ = false;
    loadFailure_ = localized("account.wechat.loadFailed");
    refresh();
}

// Looked up anew on each call, so the text follows the current language and the current cause.
QString DashboardWechatLoginPanel::failureText() const {
    return localized(webViewMissing_ ? "account.wechat.webViewMissing"
                                     : "account.wechat.loadFailed");
}

// Loading wins over failure: without a challenge the loading line shows even if a failure is
// stored. With a challenge, loading finished and no failure, both overlays are hidden and the page
// is seen.
void DashboardWechatLoginPanel::refresh() {
    const bool loading = !challenge_ || isLoading_;
    loadingOverlay_->setVisible(loading);
    failureOverlay_->setVisible(!loading && loadFailure_.has_value());
    failureText_->setText(failureText());
    // Reloading cannot bring back a missing web view module.
    reloadButton_->setVisible(!webViewMissing_);
    // Making a layer visible does not change its place in the stack, so the one that is due is
    // also raised above the page.
    if (loading) {
        loadingOverlay_->raise();
    } else if (loadFailure_) {
        failureOverlay_->raise();
    }
}

}  // namespace mirel::account
