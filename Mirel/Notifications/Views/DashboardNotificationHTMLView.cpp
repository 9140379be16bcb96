#include "Mirel/Notifications/Views/DashboardNotificationHTMLView.h"

#include <QDesktopServices>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

#include "Mirel/Notifications/Views/NotificationHTMLDocumentLoader.h"
#include "Mirel/Notifications/Views/NotificationHTMLSanitizer.h"

namespace mirel::notifications {

namespace {

bool isDocumentAddress(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("data") || scheme == QLatin1String("about");
}

// The network side: the document itself and https images, nothing else.
class MessageRequestInterceptor final : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        const QUrl url = info.requestUrl();
        const bool document =
            info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame &&
            isDocumentAddress(url);
        const bool image = info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeImage &&
                           url.scheme().toLower() == QLatin1String("https");
        if (!document && !image) {
            info.block(true);
        }
    }
};

class MessagePage final : public QWebEnginePage {
public:
    MessagePage(QWebEngineProfile* profile, DashboardNotificationHTMLView::ExternalOpener opener,
                QObject* parent)
        : QWebEnginePage(profile, parent), opener_(std::move(opener)) {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool) override {
        using Decision = DashboardNotificationHTMLView::NavigationDecision;
        switch (DashboardNotificationHTMLView::decideNavigation(
            url, type == NavigationTypeLinkClicked)) {
            case Decision::allow:
                return true;
            case Decision::openExternally:
                opener_(url);
                return false;
            case Decision::cancel:
                return false;
        }
        return false;
    }
    // A link meant for a new window is a link click too.
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }

private:
    DashboardNotificationHTMLView::ExternalOpener opener_;
};

}  // namespace

DashboardNotificationHTMLView::DashboardNotificationHTMLView(ExternalOpener openExternally,
                                                             QWidget* parent)
    : QWidget(parent) {
    if (!openExternally) {
        openExternally = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    }
    profile_ = new QWebEngineProfile(this);  // no storage name: off the record
    profile_->setHttpCacheType(QWebEngineProfile::NoCache);
    profile_->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    profile_->setUrlRequestInterceptor(new MessageRequestInterceptor(profile_));
    page_ = new MessagePage(profile_, std::move(openExternally), this);
    page_->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    page_->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    page_->settings()->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    page_->setBackgroundColor(Qt::transparent);
    view_ = new QWebEngineView(this);
    view_->setPage(page_);
    view_->setContextMenuPolicy(Qt::NoContextMenu);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    loader_ = new NotificationHTMLDocumentLoader({}, this);
    connect(loader_, &NotificationHTMLDocumentLoader::documentReady, this,
            [this](const QString& document) {
                page_->setHtml(document, QUrl());
                ++documentsLoaded_;
                Q_EMIT documentLoaded();
            });
}

DashboardNotificationHTMLView::~DashboardNotificationHTMLView() {
    // The page goes before its profile.
    view_->setPage(nullptr);
    delete page_;
}

QWebEnginePage* DashboardNotificationHTMLView::page() const {
    return page_;
}

QString DashboardNotificationHTMLView::document(const std::string& html) {
    return NotificationHTMLDocumentLoader::document(NotificationHTMLSanitizer::sanitize(html));
}

const std::optional<std::string>& DashboardNotificationHTMLView::renderedHTML() const {
    return loader_->requestedHTML();
}

int DashboardNotificationHTMLView::loadCount() const {
    return loader_->requestCount();
}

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
