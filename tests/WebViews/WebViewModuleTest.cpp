/*
 * Takes the web view loader from its failures to a working page: a path that does not exist, a
 * file that is no library, and the built module found behind it. createView loads the library on
 * demand, so a failed search shows as a null view together with a failure text naming the reason.
 * The last test records what the options' callbacks receive and waits with waitUntil, since the
 * load result and the image request arrive some time after setHtml returns.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QWidget>

#include <vector>

#include "Mirel/WebViews/WebViewModule.h"
#include "Workspace/WorkspaceEventLoop.h"

namespace mirel::webviews {
namespace {

using mirel::workspace::testing::waitUntil;

TEST(WebViewModule, AMissingModuleMakesNoViewAndSaysWhereItLooked) {
    WebViewModule module({QStringLiteral("/nonexistent/lib/libMirelWebViews.so")});
    QWidget parent;
    EXPECT_EQ(module.createView({}, &parent), nullptr);
    EXPECT_FALSE(module.isLoaded());
    ASSERT_TRUE(module.failure());
    EXPECT_TRUE(module.failure()->contains("was not found")) << module.failure()->toStdString();
    EXPECT_TRUE(module.failure()->contains("/nonexistent/lib/libMirelWebViews.so"));
    // Asked again, it stays unavailable without looking again.
    EXPECT_EQ(module.createView({}, &parent), nullptr);
    EXPECT_TRUE(parent.children().isEmpty());
}

TEST(WebViewModule, AFileThatIsNoLibraryIsRefusedAndTheNextCandidateIsTried) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString broken = folder.filePath("libMirelWebViews.so");
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a shared library");
    // Closing flushes the text to disk, so the loader meets a file with wrong content and not an
    // empty one.
    file.close();

    WebViewModule alone({broken});
    EXPECT_FALSE(alone.load());
    ASSERT_TRUE(alone.failure());
    EXPECT_TRUE(alone.failure()->contains("could not be loaded")) << alone.failure()->toStdString();

    // The built module after the broken one is found.
    QStringList candidates{broken};
    // The broken file stands first, so success here proves that a candidate that fails to load
    // does not end the search.
    candidates << WebViewModule::defaultCandidates();
    WebViewModule fallback(candidates);
    EXPECT_TRUE(fallback.load()) << fallback.failure().value_or(QString()).toStdString();
}

// The built module loads after the application exists and shows a page through the options'
// navigation check and request filter.
TEST(WebViewModule, TheBuiltModuleLoadsLateAndShowsAPageThroughThePolicy) {
    WebViewModule& module = WebViewModule::shared();
    std::vector<QUrl> navigations;
    std::vector<std::pair<QUrl, WebRequestKind>> requests;
    std::vector<WebLoadOutcome> loads;
    WebViewOptions options;
    options.decideNavigation = [&](const QUrl& url, bool) {
        navigations.push_back(url);
        return WebNavigation::allow;
    };
    options.allowRequest = [&](const QUrl& url, WebRequestKind kind) {
        requests.emplace_back(url, kind);
        // Images are refused, yet the callback still hears of each one first, which is what the
        // last wait looks for.
        return kind != WebRequestKind::image;
    };
    options.loadFinished = [&](WebLoadOutcome outcome) { loads.push_back(outcome); };
    options.javaScriptEnabled = false;

    QWidget window;
    window.resize(320, 240);
    WebView* view = module.createView(options, &window);
    ASSERT_NE(view, nullptr) << module.failure().value_or(QString()).toStdString();
    EXPECT_TRUE(module.isLoaded());
    window.show();
    view->setHtml(QStringLiteral(
        "<html><body><p>Hello</p><img src=\"https://127.0.0.1:9/refused.png\"></body></html>"));
    ASSERT_TRUE(waitUntil([&] { return !loads.empty(); }));
    // The refused image does not count against the page: its load still succeeds.
    EXPECT_EQ(loads.front(), WebLoadOutcome::succeeded);
    ASSERT_FALSE(navigations.empty());
    // setHtml hands the engine its text as a data: URL, so that is the first navigation the check
    // sees.
    EXPECT_EQ(navigations.front().scheme(), "data");
    ASSERT_TRUE(waitUntil([&] {
        for (const auto& [url, kind] : requests) {
            if (kind == WebRequestKind::image && url.path() == "/refused.png") {
                return true;
            }
        }
        return false;
    }));
    // The callbacks hold references to the local vectors, so the view has to go before they do.
    // Deleting a child takes it out of its window, which then does not delete it again.
    delete view;
}

}  // namespace
}  // namespace mirel::webviews
