// The web view module: the one place that links Qt WebEngine. The application loads it on first
// use, so no web engine library (nor the OpenGL stack it brings up) loads at start.

#include <QCoreApplication>
#include <QOpenGLContext>
#include <QVBoxLayout>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>
#include <optional>

#include "Mirel/WebViews/WebView.h"

// Qt's own setter of the global shared context (exported by Qt GUI, declared only in its private
// headers).
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace mirel::webviews {

namespace {

WebRequestKind requestKind(QWebEngineUrlRequestInfo::ResourceType type) {
    switch (type) {
        case QWebEngineUrlRequestInfo::ResourceTypeMainFrame:
            return WebRequestKind::mainFrame;
        case QWebEngineUrlRequestInfo::ResourceTypeSubFrame:
            return WebRequestKind::subFrame;
        case QWebEngineUrlRequestInfo::ResourceTypeImage:
            return WebRequestKind::image;
        default:
            return WebRequestKind::other;
    }
}

class RequestFilter final : public QWebEngineUrlRequestInterceptor {
public:
    RequestFilter(std::function<bool(const QUrl&, WebRequestKind)> allow, QObject* parent)
        : QWebEngineUrlRequestInterceptor(parent), allow_(std::move(allow)) {}

    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        if (!allow_(info.requestUrl(), requestKind(info.resourceType()))) {
            info.block(true);
        }
    }

private:
    std::function<bool(const QUrl&, WebRequestKind)> allow_;
};

// Stands in for a new window the page asks for: the first address it would load goes to the
// caller, and the stand-in goes away without loading anything.
class NewWindowCatcher final : public QWebEnginePage {
public:
    NewWindowCatcher(QWebEngineProfile* profile, std::function<void(const QUrl&)> requested,
                     QObject* parent)
        : QWebEnginePage(profile, parent), requested_(std::move(requested)) {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override {
        if (!url.isEmpty() && !handled_) {
            handled_ = true;
            requested_(url);
        }
        deleteLater();
        return false;
    }

private:
    std::function<void(const QUrl&)> requested_;
    bool handled_ = false;
};

class PolicyPage final : public QWebEnginePage {
public:
    PolicyPage(QWebEngineProfile* profile, const WebViewOptions& options, QObject* parent)
        : QWebEnginePage(profile, parent),
          decide_(options.decideNavigation),
          openExternally_(options.openExternally),
          newWindowRequested_(options.newWindowRequested) {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool) override {
        if (!decide_) {
            return true;
        }
        switch (decide_(url, type == NavigationTypeLinkClicked)) {
            case WebNavigation::allow:
                return true;
            case WebNavigation::openExternally:
                if (openExternally_) {
                    openExternally_(url);
                }
                return false;
            case WebNavigation::cancel:
                return false;
        }
        return false;
    }
    QWebEnginePage* createWindow(WebWindowType) override {
        if (!newWindowRequested_) {
            return nullptr;
        }
        return new NewWindowCatcher(profile(), newWindowRequested_, this);
    }

private:
    std::function<WebNavigation(const QUrl&, bool)> decide_;
    std::function<void(const QUrl&)> openExternally_;
    std::function<void(const QUrl&)> newWindowRequested_;
};

// The web engine shares its frames with Qt through the application's global shared OpenGL
// context, which Qt makes only when asked before the application is built, and which would bring
// the OpenGL stack up at every start. Loaded late, the module makes that context itself, once,
// before the engine's first profile (which otherwise reaches for the missing context).
void provideSharedContext() {
    static const bool provided = [] {
        if (QOpenGLContext::globalShareContext() != nullptr) {
            return true;
        }
        auto* context = new QOpenGLContext(QCoreApplication::instance());
        context->setFormat(QSurfaceFormat::defaultFormat());
        if (!context->create()) {
            qWarning("Mirel: no OpenGL context for the web views; they may not draw.");
        }
        qt_gl_set_global_share_context(context);
        return true;
    }();
    (void)provided;
}

// How a main-frame load ended, none while it runs. A load the engine aborted (Chromium's
// ERR_ABORTED, as when the next navigation replaces it) is cancelled, like a stopped one.
std::optional<WebLoadOutcome> loadOutcomeOf(const QWebEngineLoadingInfo& info) {
    static constexpr int kAbortedNetError = -3;
    switch (info.status()) {
        case QWebEngineLoadingInfo::LoadStartedStatus:
            return std::nullopt;
        case QWebEngineLoadingInfo::LoadSucceededStatus:
            return WebLoadOutcome::succeeded;
        case QWebEngineLoadingInfo::LoadStoppedStatus:
            return WebLoadOutcome::cancelled;
        case QWebEngineLoadingInfo::LoadFailedStatus:
            break;
    }
    return info.errorCode() == kAbortedNetError &&
                   info.errorDomain() != QWebEngineLoadingInfo::HttpStatusCodeDomain
               ? WebLoadOutcome::cancelled
               : WebLoadOutcome::failed;
}

// One page with its own off-the-record profile; the page goes before the profile.
class EngineWebView final : public WebView {
public:
    EngineWebView(const WebViewOptions& options, QWidget* parent) : WebView(parent) {
        provideSharedContext();
        profile_ = new QWebEngineProfile(this);  // no storage name: off the record
        profile_->setHttpCacheType(QWebEngineProfile::NoCache);
        profile_->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        if (options.allowRequest) {
            profile_->setUrlRequestInterceptor(new RequestFilter(options.allowRequest, profile_));
        }
        page_ = new PolicyPage(profile_, options, this);
        QWebEngineSettings* settings = page_->settings();
        settings->setAttribute(QWebEngineSettings::JavascriptEnabled, options.javaScriptEnabled);
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
        settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
        if (options.transparentBackground) {
            page_->setBackgroundColor(Qt::transparent);
        }
        page_->setZoomFactor(options.zoomFactor);
        if (options.loadFinished) {
            QObject::connect(page_, &QWebEnginePage::loadingChanged, this,
                             [finished = options.loadFinished](const QWebEngineLoadingInfo& info) {
                                 if (const auto outcome = loadOutcomeOf(info)) {
                                     finished(*outcome);
                                 }
                             });
        }
        view_ = new QWebEngineView(this);
        view_->setPage(page_);
        if (!options.contextMenu) {
            view_->setContextMenuPolicy(Qt::NoContextMenu);
        }
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view_);
    }
    ~EngineWebView() override {
        view_->setPage(nullptr);
        delete page_;
    }

    void setHtml(const QString& html) override { page_->setHtml(html, QUrl()); }
    void load(const QUrl& url) override { page_->load(url); }
    void runJavaScript(const QString& script) override { page_->runJavaScript(script); }

private:
    QWebEngineProfile* profile_ = nullptr;
    QWebEnginePage* page_ = nullptr;
    QWebEngineView* view_ = nullptr;
};

}  // namespace

}  // namespace mirel::webviews

extern "C" __attribute__((visibility("default"))) int mirelWebViewInterfaceVersion() {
    return mirel::webviews::kWebViewInterfaceVersion;
}

extern "C" __attribute__((visibility("default"))) mirel::webviews::WebView* mirelCreateWebView(
    const mirel::webviews::WebViewOptions& options, QWidget* parent) {
    return new mirel::webviews::EngineWebView(options, parent);
}
