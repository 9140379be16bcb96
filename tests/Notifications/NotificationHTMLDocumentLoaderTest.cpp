/*
 * Checks that the loader sanitises HTML off the calling thread and announces only the result of
 * the newest request. An injected sanitiser records its thread and blocks on the first message, so
 * the second overtakes it in a fixed order; the last test runs the built-in sanitiser instead.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "Mirel/Notifications/Views/NotificationHTMLDocumentLoader.h"
#include "Workspace/WorkspaceEventLoop.h"

namespace mirel::notifications {
namespace {

using mirel::workspace::testing::waitUntil;

// What the injected sanitiser saw; shared with the workers, which may outlive a failed test.
struct SanitiserProbe {
    std::promise<void> releaseFirst;
    // Taken from releaseFirst, so it must be declared after it.
    std::shared_future<void> firstReleased = releaseFirst.get_future().share();
    std::mutex mutex;
    std::vector<std::thread::id> threads;
};

TEST(NotificationHTMLDocumentLoader, SanitisesOnAWorkerAndDeliversOnlyTheLatestMessage) {
    const auto probe = std::make_shared<SanitiserProbe>();
    // A shared_ptr runs its deleter even for a null pointer, so leaving the test early through a
    // failed ASSERT still frees the blocked worker. After a normal run the promise is already set,
    // and the second set_value throws.
    const std::shared_ptr<void> release(nullptr, [probe](void*) {
        try {
            probe->releaseFirst.set_value();
        } catch (const std::future_error&) {  // already released
        }
    });
    NotificationHTMLDocumentLoader loader([probe](std::string_view html) {
        {
            std::lock_guard lock(probe->mutex);
            probe->threads.push_back(std::this_thread::get_id());
        }
        if (html == "first") {
            probe->firstReleased.wait_for(std::chrono::seconds(20));  // bounded: never hang the run
        }
        return "<p>" + std::string(html) + "</p>";
    });
    QSignalSpy ready(&loader, &NotificationHTMLDocumentLoader::documentReady);

    loader.load("first");
    loader.load("second");
    loader.load("second");  // the HTML already asked for: no new work
    EXPECT_EQ(loader.requestCount(), 2);
    ASSERT_TRUE(waitUntil([&] { return ready.count() == 1; }, std::chrono::seconds(20)));
    EXPECT_EQ(ready.at(0).at(0).toString(),
              NotificationHTMLDocumentLoader::document("<p>second</p>"));
    // The blocked first request is still pending although the newer one has been delivered.
    EXPECT_EQ(loader.pendingCount(), 1);

    probe->releaseFirst.set_value();
    ASSERT_TRUE(waitUntil([&] { return loader.pendingCount() == 0; }, std::chrono::seconds(20)));
    // The first result has now arrived late and must be dropped without a signal.
    EXPECT_EQ(ready.count(), 1);
    std::lock_guard lock(probe->mutex);
    ASSERT_EQ(probe->threads.size(), 2U);
    for (const std::thread::id thread : probe->threads) {
        EXPECT_NE(thread, std::this_thread::get_id());
    }
}

TEST(NotificationHTMLDocumentLoader, TheDefaultSanitiserBuildsTheDocument) {
    NotificationHTMLDocumentLoader loader;
    QSignalSpy ready(&loader, &NotificationHTMLDocumentLoader::documentReady);
    loader.load("<p onclick=\"x()\">Hi</p><script>alert(1)</script>");
    ASSERT_TRUE(waitUntil([&] { return ready.count() == 1; }, std::chrono::seconds(20)));
    const QString document = ready.at(0).at(0).toString();
    EXPECT_TRUE(document.contains("default-src 'none'; img-src https:; style-src 'unsafe-inline'"));
    // The event handler and the whole script element are gone, the script's text included.
    EXPECT_TRUE(document.endsWith("<body><p>Hi</p></body></html>"));
}

}  // namespace
}  // namespace mirel::notifications
