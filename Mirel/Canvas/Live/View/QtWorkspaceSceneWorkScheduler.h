#pragma once

#include <QObject>
#include <memory>

#include "Mirel/Canvas/Background/WorkspaceSceneWorkScheduling.h"

namespace mirel::canvas {

// The application's scheduling of the canvas controllers: the shared worker pool off the main
// thread, the Qt event loop on it. Work posted to the main thread is dropped once the scheduler
// is gone.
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
    // Cleared on the main thread when the scheduler goes; workers only copy the weak reference.
    std::shared_ptr<QtWorkspaceSceneWorkScheduler*> self_;
};

}  // namespace mirel::canvas
