/*
 * Wires a web view to a document loader and to two filters that decide what the page may reach.
 * setHtml only passes the raw text to the loader; the finished document comes back through
 * documentReady, where the lambda connected in the constructor puts it on the page, counts it and
 * emits documentLoaded. decideNavigation judges navigations and allowsRequest judges requests, and
 * both use isDocumentAddress to recognise the page's own address. When no web view can be made, a
 * label takes its place and the loader still runs.
 */
#include "Mirel/Notifications/Views/DashboardNotificationHTMLView.h"

#include <QDesktopServices>
#include <QLabel>
#include <QVBoxLayout>

#include "Mirel/Notifications/Views/DashboardOverlayComponents.h"
#include "Mirel/Notifications/Views/NotificationHTMLDocumentLoader.h"
#include "Mirel/Notifications/Views/NotificationHTMLSanitizer.h"
#include "Mirel/WebViews/WebViewModule.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Typography.h"

namespace mirel::notifications {

namespace {

// The scheme alone decides, whatever follows it; an empty QUrl has an empty scheme and does not
// count.
bool isDocumentAddress(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("data") || scheme == QLatin1String("about");
}

// The network side: the document itself and https images, nothing else.
bool allowsRequest(const QUrl& url, webviews::WebRequestKind kind) {
    switch (kind) {
        case webviews::WebRequestKind::mainFrame:
            return isDocumentAddress(url);
        // An http image is refused, and so is one embedded as a data: address, although data:
        // passes for the main frame.
        case webviews::WebRequestKind::image:
            return url.scheme().toLower() == QLatin1String("https");
        case webviews::WebRequestKind::subFrame:
        case webviews::WebRequestKind::other:
            return false;
    }
    return false;
}

// The fallback after the switch is cancel, so a value outside the enumerators cannot let a
// navigation through.
webviews::WebNavigation webNavigation(DashboardNotificationHTMLView::NavigationDecision decision) {
    using Decision = DashboardNotificationHTMLView::NavigationDecision;
    switch (decision) {
        case Decision::allow:
            return webviews::WebNavigation::allow;
        case Decision::openExternally:
            return webviews::WebNavigation::openExternally;
        case Decision::cancel:
            return webviews::WebNavigation::cancel;
    }
    return webviews::WebNavigation::cancel;
}

}  // namespace

DashboardNotificationHTMLView::DashboardNotificationHTMLView(ExternalOpener openExternally,
                                                             QWidget* parent,
                                                             webviews::WebViewModule* module)
    : QWidget(parent) {
    // The default must be in place before the options below copy the function: calling an empty
    // std::function throws std::bad_function_call.
    if (!openExternally) {
        openExternally = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    }
    webviews::WebViewOptions options;
    options.decideNavigation = [](const QUrl& url, bool isLinkClick) {
        return webNavigation(decideNavigation(url, isLinkClick));
    };
    options.allowRequest = allowsRequest;
    // A link meant for a new window is a link click too.
    options.newWindowRequested = [openExternally](const QUrl& url) {
        // Passing true applies the link rules, so a data: or about: address asking for a window is
        // dropped here, not allowed.
        if (decideNavigation(url, true) == NavigationDecision::openExternally) {
            openExternally(url);
        }
    };
    options.openExternally = openExternally;
    options.javaScriptEnabled = false;
    options.contextMenu = false;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The result may be null, so later uses of view_ have to check it.
    view_ = (module ? *module : webviews::WebViewModule::shared()).createView(options, this);
    if (view_) {
        layout->addWidget(view_);
    } else {
        unavailable_ = new QLabel(this);
        unavailable_->setObjectName(QStringLiteral("htmlUnavailable"));
        unavailable_->setTextFormat(Qt::PlainText);
        unavailable_->setWordWrap(true);
        unavailable_->setAlignment(Qt::AlignCenter);
        unavailable_->setContentsMargins(20, 0, 20, 20);
        unavailable_->setFont(widgets::DashboardTypography::font(13));
        unavailable_->setStyleSheet(
            QStringLiteral("color: %1; background: transparent;")
                .arg(DashboardOverlayPalette::message().name(QColor::HexRgb)));
        layout->addWidget(unavailable_);
        widgets::Localization::shared().track(unavailable_, [this] {
            unavailable_->setText(widgets::localized("notifications.detail.webViewMissing"));
        });
    }
    // Created with or without a web view, which lets renderedHTML, loadCount and setHtml use
    // loader_ unchecked.
    loader_ = new NotificationHTMLDocumentLoader({}, this);
    connect(loader_, &NotificationHTMLDocumentLoader::documentReady, this,
            [this](const QString& document) {
                if (view_) {
                    view_->setHtml(document);
                }
                // Raised before the signal, so a slot that reads documentsLoaded() already sees
                // the new count. Both steps also happen when there is no web view.
                ++documentsLoaded_;
                Q_EMIT documentLoaded();
            });
}

DashboardNotificationHTMLView::~DashboardNotificationHTMLView() = default;

QString DashboardNotificationHTMLView::document(const std::string& html) {
    return NotificationHTMLDocumentLoader::document(NotificationHTMLSanitizer::sanitize(html));
}

// This is the HTML last asked of the loader; its document may not have reached the page yet.
const std::optional<std::string>& DashboardNotificationHTMLView::renderedHTML() const {
    return loader_->requestedHTML();
}

int DashboardNotificationHTMLView::loadCount() const {
    return loader_->requestCount();
}

// The same address can get different answers: an https address is opened outside when clicked but
// cancelled otherwise, while a data: address is cancelled when clicked and allowed otherwise.
DashboardNotificationHTMLView::NavigationDecision DashboardNotificationHTMLView::decideNavigation(
    const QUrl& url, bool isLinkClick) {
    if (isLinkClick) {
        const QString scheme = url.scheme().toLower();
        if (scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
            scheme == QLatin1String("mailto")) {
            return NavigationDecision::openExternally;
        }
        return NavigationDecision::cancel;
    }
    return isDocumentAddress(url) ? NavigationDecision::allow : NavigationDecision::cancel;
}

void DashboardNotificationHTMLView::setHtml(const std::string& html) {
    loader_->load(html);
}

}  // namespace mirel::notifications
