#pragma once

#include <chrono>
#include <functional>

namespace mirel::canvas {

// Where the canvas controllers run their asynchronous steps: decoding and rendering off the main
// thread, installation back on it. The application gives the worker pool and the main-thread
// hand-off; tests give a queue they drain step by step.
class WorkspaceSceneWorkScheduling {
public:
    virtual ~WorkspaceSceneWorkScheduling() = default;

    // Runs `work` off the main thread.
    virtual void runInBackground(std::function<void()> work) = 0;
    // Runs `work` on the main thread, later (never inside this call).
    virtual void performOnMainThread(std::function<void()> work) = 0;
    // Runs `work` on the main thread once `delay` has passed.
    virtual void performOnMainThreadAfter(std::chrono::milliseconds delay,
                                          std::function<void()> work) = 0;
};

}  // namespace mirel::canvas
