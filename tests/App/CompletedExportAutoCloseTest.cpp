/*
 * Checks when a completed export closes its window, by setting results on a fake model and
 * counting the close callbacks. The waits run in real time on the Qt event loop, so the tests take
 * several seconds.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include "App/AppTestSupport.h"
#include "Mirel/App/Windows/CompletedExportAutoClose.h"

namespace mirel::app {
namespace {

class FakeExportModel final : public WorkspaceCompletedExportProviding {
public:
    std::optional<CompletedExport> completedExport() const override { return current; }
    // The value is stored before the signal goes out, so a listener that reads completedExport()
    // in its slot sees the new result.
    void set(std::optional<CompletedExport> value) {
        current = std::move(value);
        Q_EMIT completedExportChanged();
    }
    std::optional<CompletedExport> current;
};

CompletedExport movie(std::string path, std::int64_t bytes = 1000) {
    return {std::move(path), bytes, 1, R"({"kind":"movie"})", 6};
}

TEST(CompletedExportAutoClose, ClosesFiveSecondsAfterAnExportLeftUnchanged) {
    FakeExportModel model;
    int closes = 0;
    CompletedExportAutoClose autoClose(model, [&] { ++closes; });
    QElapsedTimer timer;
    timer.start();
    model.set(movie("/out/a.mp4"));
    ASSERT_TRUE(testing::waitUntil([&] { return closes == 1; }, std::chrono::seconds(20)));
    // The clock started before the export was set, so it cannot understate the wait; the 50 ms
    // allow for a timer that fires slightly early.
    EXPECT_GE(timer.elapsed(), CompletedExportAutoClose::kDelayMilliseconds - 50);
}

TEST(CompletedExportAutoClose, ADismissedOrReplacedResultKeepsTheWindow) {
    FakeExportModel model;
    int closes = 0;
    CompletedExportAutoClose autoClose(model, [&] { ++closes; });
    model.set(movie("/out/a.mp4"));
    model.set(std::nullopt);
    // A condition that stays false makes this a plain pause that still runs the event loop, so a
    // pending close could fire.
    testing::waitUntil([] { return false; }, std::chrono::milliseconds(5600));
    EXPECT_EQ(closes, 0);

    // Another result at the same path does not restart the wait, and no longer matches then.
    model.set(movie("/out/b.mp4", 10));
    testing::waitUntil([] { return false; }, std::chrono::milliseconds(1000));
    model.set(movie("/out/b.mp4", 20));
    // 1000 + 4600 = 5600 ms after the 10-byte result, past its deadline, when the model holds the
    // 20-byte one.
    testing::waitUntil([] { return false; }, std::chrono::milliseconds(4600));
    EXPECT_EQ(closes, 0);
}

}  // namespace
}  // namespace mirel::app
