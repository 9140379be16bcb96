#include "Mirel/Canvas/Live/View/QtWorkspaceSceneWorkScheduler.h"

#include <QTimer>

#include "Mirel/Support/MainThread.h"

namespace mirel::canvas {

QtWorkspaceSceneWorkScheduler::QtWorkspaceSceneWorkScheduler(QObject* parent)
    : QObject(parent), self_(std::make_shared<QtWorkspaceSceneWorkScheduler*>(this)) {}

QtWorkspaceSceneWorkScheduler::~QtWorkspaceSceneWorkScheduler() {
    *self_ = nullptr;
}

void QtWorkspaceSceneWorkScheduler::runInBackground(std::function<void()> work) {
    support::detail::runOnWorker(std::move(work));
}

void QtWorkspaceSceneWorkScheduler::performOnMainThread(std::function<void()> work) {
    // Called from workers too: the scheduler is looked at only on the main thread.
    std::weak_ptr<QtWorkspaceSceneWorkScheduler*> weak = self_;
    support::postToMainThread([weak, work = std::move(work)] {
        const auto self = weak.lock();
        if (self && *self != nullptr) {
            work();
        }
    });
}

void QtWorkspaceSceneWorkScheduler::performOnMainThreadAfter(std::chrono::milliseconds delay,
                                                             std::function<void()> work) {
    std::weak_ptr<QtWorkspaceSceneWorkScheduler*> weak = self_;
    support::postToMainThread([weak, delay, work = std::move(work)]() mutable {
        const auto self = weak.lock();
        if (self && *self != nullptr) {
            QTimer::singleShot(delay, *self, std::move(work));
        }
    });
}

}  // namespace mirel::canvas
