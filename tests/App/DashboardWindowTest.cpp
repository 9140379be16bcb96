/*
 * Drives a DashboardWindow by itself through three callbacks, which count shows, count close
 * requests and say whether the application is terminating, and checks when a close or a
 * full-screen request takes effect.
 */
#include <gtest/gtest.h>

#include "App/AppTestSupport.h"
#include "Mirel/App/Windows/DashboardWindow.h"

namespace mirel::app {
namespace {

TEST(DashboardWindow, TheCloseButtonAsksTheOwnerUnlessTheApplicationTerminates) {
    bool terminating = false;
    int closeRequests = 0;
    int shows = 0;
    DashboardWindow window(
        {[&] { ++shows; }, [&] { ++closeRequests; }, [&] { return terminating; }});
    EXPECT_EQ(window.minimumSize(), QSize(1040, 680));
    window.show();
    EXPECT_EQ(shows, 1);
    EXPECT_FALSE(window.close());
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(closeRequests, 1);

    // The callback reads this captured flag afresh, so the same window now accepts the close.
    terminating = true;
    EXPECT_TRUE(window.close());
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(closeRequests, 1);
}

TEST(DashboardWindow, NeverStaysInFullScreen) {
    DashboardWindow window({{}, {}, [] { return false; }});
    window.show();
    window.showFullScreen();
    ASSERT_TRUE(testing::waitUntil([&] { return !window.isFullScreen(); }));
    EXPECT_TRUE(window.isVisible());
}

}  // namespace
}  // namespace mirel::app
