#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "Mirel/Repository/MediaImport/MediaFileWriteProgress.h"

namespace mirel::repository {
namespace {

using namespace std::chrono_literals;

// A reader waits for bytes not yet written, but reaches the end as soon as the expected size is
// written, without waiting for the writer to flush and finish; a failed write fails every read.
TEST(MediaFileWriteProgressTest, ReadsWaitForBytesAndEndAtTheExpectedSize) {
    MediaFileWriteProgress progress(10);
    progress.advance(4);
    EXPECT_EQ(progress.readable(0, 16), 4);
    EXPECT_EQ(progress.readable(2, 1), 1);

    auto waiting = std::async(std::launch::async, [&] { return progress.readable(4, 16); });
    EXPECT_EQ(waiting.wait_for(50ms), std::future_status::timeout);
    progress.advance(10);
    EXPECT_EQ(waiting.get(), 6);

    EXPECT_EQ(progress.readable(10, 16), 0);
    EXPECT_EQ(progress.readable(12, 16), 0);

    progress.finish(false);
    EXPECT_EQ(progress.readable(0, 16), -1);
    EXPECT_EQ(progress.readable(10, 16), -1);
}

}  // namespace
}  // namespace mirel::repository
