/*
 * Tries the candidate paths in order and keeps the creation function of the first library that
 * resolves both symbols and reports the expected interface version. Making a view goes through
 * this search, which runs at most once per object; its outcome, good or bad, answers later calls.
 * On failure the reasons are joined into one message, which is stored and printed to stderr.
 */
#include "Mirel/WebViews/WebViewModule.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

#include <cstdio>

namespace mirel::webviews {

namespace {

constexpr const char* kModuleFileName = "libMirelWebViews.so";

}  // namespace

WebViewModule::WebViewModule(QStringList candidates) : candidates_(std::move(candidates)) {}

WebViewModule::~WebViewModule() = default;

WebViewModule& WebViewModule::shared() {
    // Held by pointer and not deleted, so the object outlasts static destruction at exit. The
    // candidates are computed on the first call only: with no application object by then, the lib/
    // path is not among them.
    static WebViewModule* module = new WebViewModule(defaultCandidates());
    return *module;
}

QStringList WebViewModule::defaultCandidates() {
    QStringList candidates;
    if (QCoreApplication::instance()) {
        candidates << QDir(QCoreApplication::applicationDirPath())
                          .filePath(QStringLiteral("lib/") + QLatin1String(kModuleFileName));
    }
#ifdef MIREL_WEB_VIEWS_BUILD_MODULE
    const QString built = QStringLiteral(MIREL_WEB_VIEWS_BUILD_MODULE);
    if (!candidates.contains(built)) {
        candidates << built;
    }
#endif
    return candidates;
}

bool WebViewModule::load() {
    if (tried_) {
        return create_ != nullptr;
    }
    tried_ = true;
    QStringList problems;
    for (const QString& candidate : candidates_) {
        if (!QFileInfo(candidate).isFile()) {
            // A path without a file adds no problem, so the "not found" message means no candidate
            // existed, and the other that at least one did but was refused.
            continue;
        }
        auto library = std::make_unique<QLibrary>(candidate);
        if (!library->load()) {
            problems << library->errorString();
            continue;
        }
        const auto version = reinterpret_cast<MirelWebViewInterfaceVersionFunction>(
            library->resolve("mirelWebViewInterfaceVersion"));
        const auto create =
            reinterpret_cast<MirelCreateWebViewFunction>(library->resolve("mirelCreateWebView"));
        // The null tests come before version() is called, and the version must match before
        // `create` is kept, as its signature is only assumed by the cast.
        if (!version || !create || version() != kWebViewInterfaceVersion) {
            problems
                << QStringLiteral("%1 is not a web view module of this version").arg(candidate);
            continue;  // left loaded: unloading a library that may have started threads is unsafe
        }
        library_ = std::move(library);
        create_ = create;
        return true;
    }
    if (problems.isEmpty()) {
        failure_ = QStringLiteral("The web view module %1 was not found (looked in %2).")
                       .arg(QLatin1String(kModuleFileName), candidates_.join(QStringLiteral(", ")));
    } else {
        failure_ = QStringLiteral("The web view module could not be loaded: %1")
                       .arg(problems.join(QStringLiteral("; ")));
    }
    std::fprintf(stderr, "Mirel: %s\n", failure_->toLocal8Bit().constData());
    return false;
}

WebView* WebViewModule::createView(const WebViewOptions& options, QWidget* parent) {
    if (!load()) {
        return nullptr;
    }
    return create_(options, parent);
}

}  // namespace mirel::webviews
