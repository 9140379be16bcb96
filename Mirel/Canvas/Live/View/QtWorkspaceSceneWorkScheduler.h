#pragma once

#include <QObject>
#include <memory>

#include "Mirel/Canvas/Background/WorkspaceSceneWorkScheduling.h"

namespace mirel::canvas {

// The application's scheduling of the canvas controllers: the shared worker pool off the main
// thread, the Qt event loop on it. The controllers are given `scheduling()`, which every
// background job shares: background work holds it by reference to post its result, so it lives
// until the last job that holds it has ended, whenever the owner goes. Going away, the owner
// waits for nothing: background work that has not started yet never runs, work already running
// (which its owners have asked to stop) runs to its end on its worker, and everything posted to
// the main thread after that is dropped.
class QtWorkspaceSceneWorkScheduler final : public QObject {
    Q_OBJECT
public:
    explicit QtWorkspaceSceneWorkScheduler(QObject* parent = nullptr);
    ~QtWorkspaceSceneWorkScheduler() override;
    WorkspaceSceneWorkScheduling& scheduling() const;

private:
    class Shared;
    std::shared_ptr<Shared> shared_;
};

}  // namespace mirel::canvas
