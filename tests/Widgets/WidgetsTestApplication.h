#pragma once

#include <optional>

namespace mirel::widgets::testing {

// Makes the one QApplication of the test run (on the offscreen platform unless another is set).
void ensureWidgetsTestApplication();

// Runs the event loop for about `milliseconds`, so that animations and posted events proceed.
void waitFor(int milliseconds);

// Forces Motion::isReduced() for one scope, then returns to the desktop's setting.
class ReducedMotionScope {
public:
    explicit ReducedMotionScope(bool reduced);
    ~ReducedMotionScope();
    ReducedMotionScope(const ReducedMotionScope&) = delete;
    ReducedMotionScope& operator=(const ReducedMotionScope&) = delete;
};

}  // namespace mirel::widgets::testing
