#pragma once

#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>

namespace mirel::webviews {

// What a web view does with a navigation of its main frame.
enum class WebNavigation { allow, openExternally, cancel };

// The kind of a network request the page makes, for the request filter.
enum class WebRequestKind { mainFrame, subFrame, image, other };

enum class WebLoadOutcome { succeeded, failed, cancelled };

// How one web view behaves. The view gets an off-the-record profile of its own (no cache, no
// persistent cookies) and asks these functions, on the main thread, about every navigation and
// request; a function left empty allows everything of its kind.
struct WebViewOptions {
    // Decides a main-frame navigation; `isLinkClick` tells a click on a link from other loads.
    std::function<WebNavigation(const QUrl& url, bool isLinkClick)> decideNavigation;
    // Whether a network request may go out (a second line behind `decideNavigation`).
    std::function<bool(const QUrl& url, WebRequestKind kind)> allowRequest;
    // Opens an address outside the view, when `decideNavigation` says so.
    std::function<void(const QUrl& url)> openExternally;
    // What the page wants to open in a new window; none drops it.
    std::function<void(const QUrl& url)> newWindowRequested;
    // Each finished load of the main frame: succeeded, failed, or cancelled (stopped, or
    // superseded by the next navigation, which is no failure of the page).
    std::function<void(WebLoadOutcome outcome)> loadFinished;
    bool javaScriptEnabled = true;
    bool contextMenu = true;
    bool transparentBackground = true;
    double zoomFactor = 1.0;
};

// A web page in a widget, made by the web view module. The application does not link the web
// engine: the module is loaded on first use (see WebViewModule), so this interface holds no web
// engine type. Main thread.
class WebView : public QWidget {
public:
    using QWidget::QWidget;
    ~WebView() override = default;

    // Shows `html` as a document of its own, with no base address.
    virtual void setHtml(const QString& html) = 0;
    virtual void load(const QUrl& url) = 0;
    // Runs `script` in the loaded page (with JavaScript off, nothing runs).
    virtual void runJavaScript(const QString& script) = 0;
};

// Raised when the module's interface changes, so that an old module beside a newer application
// is refused instead of called wrongly.
inline constexpr int kWebViewInterfaceVersion = 1;

}  // namespace mirel::webviews

// The module's two entry points, looked up by name.
extern "C" {
using MirelWebViewInterfaceVersionFunction = int (*)();
using MirelCreateWebViewFunction =
    mirel::webviews::WebView* (*)(const mirel::webviews::WebViewOptions& options, QWidget* parent);
}
