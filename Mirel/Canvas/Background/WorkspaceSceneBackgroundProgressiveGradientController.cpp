/*
 * Renders a gradient in two passes that hop between threads: background preview, main-thread
 * install, background full render, main-thread install and completion. The controller's state is
 * read and changed only in the main-thread steps, where a generation number, a stop token and a
 * weak handle decide whether a request still counts. Background steps work on captured copies and
 * shared workers, so they never touch the controller itself.
 */
#include "Mirel/Canvas/Background/WorkspaceSceneBackgroundProgressiveGradientController.h"

#include "Mirel/Canvas/Background/WorkspaceSceneBackgroundGradientWorker.h"
#include "Mirel/Canvas/Background/WorkspaceSceneBackgroundProgressiveRasterSize.h"
#include "Mirel/Canvas/Background/WorkspaceSceneWorkScheduling.h"
#include "Mirel/Engine/Image.h"
#include "Mirel/Scene/Background/SceneBackgroundSettings.h"

namespace mirel::canvas {

using GradientController = WorkspaceSceneBackgroundProgressiveGradientController;

GradientController::WorkspaceSceneBackgroundProgressiveGradientController(
    WorkspaceSceneWorkScheduling& scheduler)
    : previewWorker_(std::make_shared<WorkspaceSceneBackgroundGradientWorker>()),
      refinedWorker_(std::make_shared<WorkspaceSceneBackgroundGradientWorker>()),
      scheduler_(scheduler),
      self_(std::make_shared<GradientController*>(this)) {}

GradientController::~WorkspaceSceneBackgroundProgressiveGradientController() {
    cancel();
}

void GradientController::cancel() {
    // Closures already queued carry the older number, so they fail the check in update() even
    // where no one polls the stop token.
    ++generation_;
    if (task_) {
        task_->request_stop();
        task_.reset();
    }
}

void GradientController::update(const scene::SceneBackgroundSettings& settings,
                                WorkspaceSceneSize rasterSize,
                                std::function<void(std::shared_ptr<engine::Image>)> install,
                                std::function<void()> completion) {
    cancel();
    // Read after cancel(), which has just raised the number; reading it earlier would make this
    // request look superseded from the start.
    const std::uint64_t generation = generation_;
    task_.emplace();
    const std::stop_token stop = task_->get_token();
    const std::weak_ptr<GradientController*> weak = self_;
    // A local reference lets the closures capture the scheduler instead of `this`, which may be
    // gone when they run; the scheduler must outlive the queued work.
    WorkspaceSceneWorkScheduling& scheduler = scheduler_;
    // Still the controller's current request: it exists, nothing superseded the request and the
    // task was not cancelled.
    const auto current = [weak, generation, stop]() -> GradientController* {
        // The lock fails once the destructor has released self_, so the controller is dereferenced
        // only while it exists.
        const auto self = weak.lock();
        if (!self || (*self)->generation_ != generation || stop.stop_requested()) {
            return nullptr;
        }
        return *self;
    };
    const WorkspaceSceneSize previewSize =
        WorkspaceSceneBackgroundProgressiveRasterSize::make(rasterSize, kPreviewLongEdge);
    // The copied shared pointers keep the workers alive if the controller is destroyed mid-render,
    // and [=] copies the settings behind the reference.
    scheduler.runInBackground([=, &scheduler, previewWorker = previewWorker_,
                               refinedWorker = refinedWorker_] {
        std::shared_ptr<engine::Image> preview = previewWorker->image(settings, previewSize, stop);
        scheduler.performOnMainThread([=, &scheduler] {
            // Returning here also keeps the full-size render of a superseded request from
            // starting.
            if (current() == nullptr) {
                return;
            }
            if (preview) {
                install(preview);
            }
            scheduler.runInBackground([=, &scheduler] {
                std::shared_ptr<engine::Image> full =
                    refinedWorker->image(settings, rasterSize, stop);
                scheduler.performOnMainThread([=] {
                    GradientController* controller = current();
                    if (controller == nullptr) {
                        return;
                    }
                    // Cleared before the final callbacks, so isRunning() is already false inside
                    // them and an update() made there keeps its new task.
                    controller->task_.reset();
                    if (full) {
                        install(full);
                    } else if (!preview) {
                        install(nullptr);
                    }
                    completion();
                });
            });
        });
    });
}

}  // namespace mirel::canvas
