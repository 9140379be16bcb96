/*
 * Waits by polling in 5 ms steps through QTest::qWait, which keeps Qt events running, so work
 * queued on this thread can finish meanwhile.
 */
#include "Workspace/WorkspaceEventLoop.h"

#include <QTest>

namespace mirel::workspace::testing {

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The condition is tested before the clock, so one that already holds succeeds even with a
    // zero timeout.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        QTest::qWait(5);
    }
    return true;
}

void spin(std::chrono::milliseconds duration) {
    const auto deadline = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < deadline) {
        QTest::qWait(5);
    }
}

}  // namespace mirel::workspace::testing
