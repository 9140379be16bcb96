#pragma once

#include <QObject>
#include <memory>

#include "Mirel/Canvas/Background/WorkspaceSceneWorkScheduling.h"

namespace mirel::canvas {

// The application's scheduling of the canvas controllers: the shared worker pool off the main
// thread, the Qt event loop on it. Work posted to the main thread is dropped once the scheduler
// is gone. Background work holds the scheduler by reference to post its result, so the scheduler
// outlives it: going away, it waits for the background work already running (which its owners
// have asked to stop) and background work that has not started yet never runs.
class QtWorkspaceSceneWorkScheduler final : public QObject, public WorkspaceSceneWorkScheduling {
    Q_OBJECT
public:
    explicit QtWorkspaceSceneWorkScheduler(QObject* parent = nullptr);
    ~QtWorkspaceSceneWorkScheduler() override;
    void runInBackground(std::function<void()> work) override;
    void performOnMainThread(std::function<void()> work) override;
    void performOnMainThreadAfter(std::chrono::milliseconds delay,
                                  std::function<void()> work) override;

private:
    struct Background;
    // Cleared on the main thread when the scheduler goes; workers only copy the weak reference.
    std::shared_ptr<QtWorkspaceSceneWorkScheduler*> self_;
    // Shared with the background work: how much of it runs, and whether the scheduler is going.
    std::shared_ptr<Background> background_;
};

}  // namespace mirel::canvas
