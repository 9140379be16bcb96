#pragma once

#include <deque>
#include <functional>

#include "Mirel/Canvas/Background/WorkspaceSceneWorkScheduling.h"

namespace mirel::canvas {

// Runs the controllers' steps when a test says so; delays pass only in `drain`.
class ManualWorkScheduler : public WorkspaceSceneWorkScheduling {
public:
    void runInBackground(std::function<void()> work) override {
        background.push_back(std::move(work));
    }
    void performOnMainThread(std::function<void()> work) override {
        main.push_back(std::move(work));
    }
    void performOnMainThreadAfter(std::chrono::milliseconds, std::function<void()> work) override {
        delayed.push_back(std::move(work));
    }

    // Runs one step (background work first); false when nothing is ready.
    bool step() {
        auto& queue = background.empty() ? main : background;
        if (queue.empty()) {
            return false;
        }
        auto work = std::move(queue.front());
        queue.pop_front();
        work();
        return true;
    }
    // Runs everything that needs no waiting.
    void runReady() {
        while (step()) {
        }
    }
    // Runs everything, letting delays pass.
    void drain() {
        runReady();
        while (!delayed.empty()) {
            auto work = std::move(delayed.front());
            delayed.pop_front();
            work();
            runReady();
        }
    }

    std::deque<std::function<void()>> background;
    std::deque<std::function<void()>> main;
    std::deque<std::function<void()>> delayed;
};

}  // namespace mirel::canvas
