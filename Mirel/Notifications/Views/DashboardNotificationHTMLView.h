#pragma once

#include <QUrl>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

class QLabel;

namespace mirel::notifications {
class NotificationHTMLDocumentLoader;
}
namespace mirel::webviews {
class WebView;
class WebViewModule;
}  // namespace mirel::webviews

namespace mirel::notifications {

// The HTML of an in-app message in a web view of its own off-the-record profile: sanitised, put
// in a fixed document whose Content-Security-Policy allows only inline styles and https images,
// with JavaScript off and a transparent background. A link click never navigates the view:
// http, https and mailto links open outside, other schemes are dropped. The network side refuses
// everything but the document itself and https images. The web view comes from the web view
// module; without it the view says that the message cannot be shown. Main thread.
class DashboardNotificationHTMLView final : public QWidget {
    Q_OBJECT
public:
    using ExternalOpener = std::function<void(const QUrl&)>;

    // `openExternally` defaults to the desktop's handler (browser or mail application); `module`
    // to the application's web view module.
    explicit DashboardNotificationHTMLView(ExternalOpener openExternally = {},
                                           QWidget* parent = nullptr,
                                           webviews::WebViewModule* module = nullptr);
    ~DashboardNotificationHTMLView() override;

    // Loads the message unless it is the HTML already shown; the document is sanitised on a
    // worker and handed to the page when ready (`documentLoaded`).
    void setHtml(const std::string& html);
    const std::optional<std::string>& renderedHTML() const;
    int loadCount() const;
    // Documents handed to the page so far.
    int documentsLoaded() const { return documentsLoaded_; }
    // The web view, none when the web view module is missing.
    webviews::WebView* webView() const { return view_; }
    // The line shown in place of the message when there is no web view.
    QLabel* unavailableLabel() const { return unavailable_; }

    // The document the view loads for a message's sanitised HTML.
    static QString document(const std::string& html);

    enum class NavigationDecision { allow, openExternally, cancel };
    // A link click: open http, https and mailto outside, drop the rest; other navigations only
    // for the loaded document itself (data: and about: addresses).
    static NavigationDecision decideNavigation(const QUrl& url, bool isLinkClick);

private:
    webviews::WebView* view_ = nullptr;
    QLabel* unavailable_ = nullptr;
    NotificationHTMLDocumentLoader* loader_ = nullptr;
    int documentsLoaded_ = 0;

Q_SIGNALS:
    void documentLoaded();
};

}  // namespace mirel::notifications
