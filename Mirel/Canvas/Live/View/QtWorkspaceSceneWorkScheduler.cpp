#include "Mirel/Canvas/Live/View/QtWorkspaceSceneWorkScheduler.h"

#include <QTimer>
#include <atomic>

#include "Mirel/Support/MainThread.h"

namespace mirel::canvas {

// Shared by the owner and every job and post it made; closed on the main thread when the owner
// goes, and looked at by the jobs only through the atomic flag.
class QtWorkspaceSceneWorkScheduler::Shared final
    : public WorkspaceSceneWorkScheduling,
      public std::enable_shared_from_this<QtWorkspaceSceneWorkScheduler::Shared> {
public:
    explicit Shared(QObject* owner) : owner_(owner) {}

    void close() { closed_ = true; }

    void runInBackground(std::function<void()> work) override {
        support::detail::runOnWorker([self = shared_from_this(), work = std::move(work)] {
            if (!self->closed_) {
                work();
            }
        });
    }

    void performOnMainThread(std::function<void()> work) override {
        support::postToMainThread([self = shared_from_this(), work = std::move(work)] {
            if (!self->closed_) {
                work();
            }
        });
    }

    void performOnMainThreadAfter(std::chrono::milliseconds delay,
                                  std::function<void()> work) override {
        support::postToMainThread(
            [self = shared_from_this(), delay, work = std::move(work)]() mutable {
                // The owner is alive while the scheduling is open, and the timer dies with it.
                if (!self->closed_) {
                    QTimer::singleShot(delay, self->owner_, std::move(work));
                }
            });
    }

private:
    QObject* const owner_;  // read on the main thread, only while open
    std::atomic<bool> closed_ = false;
};

QtWorkspaceSceneWorkScheduler::QtWorkspaceSceneWorkScheduler(QObject* parent)
    : QObject(parent), shared_(std::make_shared<Shared>(this)) {}

QtWorkspaceSceneWorkScheduler::~QtWorkspaceSceneWorkScheduler() {
    shared_->close();
}

WorkspaceSceneWorkScheduling& QtWorkspaceSceneWorkScheduler::scheduling() const {
    return *shared_;
}

}  // namespace mirel::canvas
