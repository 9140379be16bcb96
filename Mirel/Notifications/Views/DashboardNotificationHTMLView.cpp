#include "Mirel/Notifications/Views/DashboardNotificationHTMLView.h"

#include <QDesktopServices>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

#include "Mirel/Notifications/Views/NotificationHTMLSanitizer.h"
#include "Mirel/Support/MainThread.h"

namespace mirel::notifications {

namespace {

constexpr const char* kTemplate =
    "<!doctype html><html><head><meta charset=\"utf-8\">\n"
    "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">\n"
    "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src https:; "
    "style-src 'unsafe-inline'\">\n"
    "<style>body{margin:0;padding:0 20px 20px;color:#4b5563;font:13px "
    "-apple-system,BlinkMacSystemFont,sans-serif;line-height:1.65;word-wrap:break-word}h1,h2,h3{"
    "color:#111827;line-height:1.3}img{display:block;max-width:100%;height:auto;margin:14px "
    "auto;border-radius:10px}a{color:#2563eb;text-decoration:underline}blockquote{margin:12px 0;"
    "border-left:3px solid #93b4ff;padding-left:12px}ul,ol{padding-left:22px}</style>\n"
    "</head><body>";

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
    return QString::fromUtf8(kTemplate) +
           QString::fromStdString(NotificationHTMLSanitizer::sanitize(html)) +
           QStringLiteral("</body></html>");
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
    if (renderedHTML_ == html) {
        return;
    }
    renderedHTML_ = html;
    ++loadCount_;
    // The sanitiser runs on a worker, so a large message never holds up the window; only the
    // latest message's document is loaded.
    const int generation = loadCount_;
    support::runInBackground(
        this, [html] { return document(html); },
        [this, generation](support::Outcome<QString> outcome) {
            if (generation != loadCount_ || !outcome.succeeded()) {
                return;
            }
            page_->setHtml(outcome.get(), QUrl());
            ++documentsLoaded_;
            Q_EMIT documentLoaded();
        });
}

}  // namespace mirel::notifications
