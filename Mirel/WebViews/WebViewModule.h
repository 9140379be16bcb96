#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

#include "Mirel/WebViews/WebView.h"

class QLibrary;

namespace mirel::webviews {

// Finds and loads the web view module once, on the first view asked for, and makes views with
// it. When the module is missing or refuses to load, no view is made and `failure()` says why,
// so that a window shows that instead of a page. Main thread.
class WebViewModule {
public:
    // Looks for the module at each of `candidates` in turn.
    explicit WebViewModule(QStringList candidates);
    ~WebViewModule();
    WebViewModule(const WebViewModule&) = delete;
    WebViewModule& operator=(const WebViewModule&) = delete;

    // The application's module: beside the executable (lib/), then where the build put it.
    static WebViewModule& shared();
    static QStringList defaultCandidates();

    // A new view, or none when the module is not available.
    WebView* createView(const WebViewOptions& options, QWidget* parent);
    // Loads the module if not yet tried; whether it is available.
    bool load();
    bool isLoaded() const { return create_ != nullptr; }
    // Why the module is not available (English, for logs), once a load has failed.
    const std::optional<QString>& failure() const { return failure_; }

private:
    QStringList candidates_;
    bool tried_ = false;
    // Deleting the handle leaves the library loaded, as the views it made need.
    std::unique_ptr<QLibrary> library_;
    MirelCreateWebViewFunction create_ = nullptr;
    std::optional<QString> failure_;
};

}  // namespace mirel::webviews
