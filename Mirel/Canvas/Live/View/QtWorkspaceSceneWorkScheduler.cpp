#include "Mirel/Canvas/Live/View/QtWorkspaceSceneWorkScheduler.h"

#include <QTimer>
#include <condition_variable>
#include <mutex>

#include "Mirel/Support/MainThread.h"

namespace mirel::canvas {

struct QtWorkspaceSceneWorkScheduler::Background {
    std::mutex mutex;
    std::condition_variable finished;
    int running = 0;
    bool closed = false;
};

QtWorkspaceSceneWorkScheduler::QtWorkspaceSceneWorkScheduler(QObject* parent)
    : QObject(parent),
      self_(std::make_shared<QtWorkspaceSceneWorkScheduler*>(this)),
      background_(std::make_shared<Background>()) {}

QtWorkspaceSceneWorkScheduler::~QtWorkspaceSceneWorkScheduler() {
    *self_ = nullptr;
    std::unique_lock lock(background_->mutex);
    background_->closed = true;
    background_->finished.wait(lock, [this] { return background_->running == 0; });
}

void QtWorkspaceSceneWorkScheduler::runInBackground(std::function<void()> work) {
    support::detail::runOnWorker([background = background_, work = std::move(work)] {
        {
            std::lock_guard lock(background->mutex);
            if (background->closed) {
                return;  // its scheduler, and whoever asked for it, are gone
            }
            ++background->running;
        }
        // Counted out however the work ends.
        struct Done {
            Background& background;
            ~Done() {
                std::lock_guard lock(background.mutex);
                --background.running;
                background.finished.notify_all();
            }
        } done{*background};
        work();
    });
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
