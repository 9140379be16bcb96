/*
 * Turns the latest request for a background image into a frame: an unchanged request gets the
 * frame held now, a known one its cached raster, and a new one starts a background job. That job
 * makes a small preview and then the full raster, and posts each to the main thread, where it is
 * applied while its request is still current. Replacing or resetting a request asks its job to
 * stop and raises the generation, so late results are dropped. A full raster enters the cache; a
 * preview does not.
 */
#include "Mirel/Canvas/Background/WorkspaceSceneBackgroundImageController.h"

#include <QLoggingCategory>
#include <algorithm>
#include <cmath>

#include "Mirel/Canvas/Background/WorkspaceSceneBackgroundMediaRenderWorker.h"
#include "Mirel/Canvas/Background/WorkspaceSceneBackgroundProgressiveRasterSize.h"
#include "Mirel/Canvas/Background/WorkspaceSceneWorkScheduling.h"
#include "Mirel/Engine/Image.h"

Q_LOGGING_CATEGORY(sceneBackgroundMediaLog, "mirel.SceneBackgroundMedia")

namespace mirel::canvas {

namespace {

using ImageController = WorkspaceSceneBackgroundImageController;

std::shared_ptr<engine::Image> wrapped(std::optional<engine::ImageData> image) {
    return image ? engine::Image::make(std::move(*image)) : nullptr;
}

}  // namespace

// self_ owns a small shared cell holding this controller's address. Jobs keep a weak reference to
// it, so it expires with the controller and a late callback knows not to use the address. The
// scheduler is held by reference and must outlive the controller and its jobs.
ImageController::WorkspaceSceneBackgroundImageController(
    std::shared_ptr<WorkspaceSceneBackgroundMediaRenderWorker> renderWorker,
    WorkspaceSceneWorkScheduling& scheduler, FrameHandler frameHandler,
    std::function<void()> stateDidChange)
    : renderWorker_(std::move(renderWorker)),
      scheduler_(scheduler),
      frameHandler_(std::move(frameHandler)),
      stateDidChange_(std::move(stateDidChange)),
      self_(std::make_shared<ImageController*>(this)) {}

ImageController::~WorkspaceSceneBackgroundImageController() {
    if (task_) {
        task_->request_stop();
    }
}

std::shared_ptr<engine::Image> ImageController::update(
    const WorkspaceSceneProjectFile& file, const scene::SceneBackgroundMediaSettings& media,
    const scene::SceneBackgroundColor& backgroundColor, WorkspaceSceneSize rasterSize,
    std::optional<double> verticalScrollProgress) {
    const Key key{file.standardized(), media.reference, media.presentation,
                  backgroundColor,     rasterSize,      verticalScrollProgress};
    // frame_ can be null here, because the first pass is still running or because both passes
    // failed. A failed request is not retried until the key changes or reset() is called.
    if (key_ && *key_ == key) {
        return frame_;
    }
    reset();
    key_ = key;
    const auto cached = std::find_if(cachedFrames_.begin(), cachedFrames_.end(),
                                     [&](const auto& entry) { return entry.first == key; });
    if (cached != cachedFrames_.end()) {
        // Taken before cacheFrame() runs, which erases the entry that `cached` points to.
        frame_ = cached->second;
        hasFinishedCurrentRequest_ = true;
        cacheFrame(key, frame_);  // now the most recent
        return frame_;
    }
    startDecoding(key);
    return nullptr;
}

void ImageController::reset() {
    // With nothing to forget the generation stays put: the first request runs at generation 0, the
    // next different one at 1.
    if (!key_ && !task_ && !frame_) {
        return;
    }
    ++generation_;
    if (task_) {
        task_->request_stop();
        task_.reset();
    }
    key_.reset();
    frame_.reset();
    hasFinishedCurrentRequest_ = false;
}

void ImageController::startDecoding(const Key& key) {
    task_.emplace();
    const std::stop_token stop = task_->get_token();
    const std::uint64_t generation = generation_;
    const std::weak_ptr<ImageController*> weak = self_;
    WorkspaceSceneWorkScheduling& scheduler = scheduler_;
    // The controller when this request is still its current one.
    const auto current = [weak, generation, stop, key]() -> ImageController* {
        // The key alone is not enough when a request comes back: if A runs at generation 0, B at 1
        // and A again at 2, a late result of the first A has an equal key but the wrong
        // generation.
        const auto self = weak.lock();
        if (!self || stop.stop_requested() || (*self)->generation_ != generation ||
            (*self)->key_ != key) {
            return nullptr;
        }
        return *self;
    };
    const WorkspaceSceneSize previewSize =
        WorkspaceSceneBackgroundProgressiveRasterSize::make(key.rasterSize, kPreviewLongEdge);
    // The preview runs on a worker of its own so it never queues behind an earlier full pass.
    auto previewWorker = std::make_shared<WorkspaceSceneBackgroundMediaRenderWorker>();
    scheduler.runInBackground([=, &scheduler, renderWorker = renderWorker_] {
        std::shared_ptr<engine::Image> preview;
        try {
            WorkspaceSceneBackgroundImageDecoder::Limits limits;
            limits.maximumLongEdge = std::max(
                1, static_cast<int>(std::round(std::max(previewSize.width, previewSize.height))));
            preview = wrapped(previewWorker->image(
                key.file.path, key.file.packageRoot, key.presentation, key.backgroundColor,
                previewSize, key.verticalScrollProgress, stop, limits));
        } catch (const std::exception&) {
            preview = nullptr;  // cancelled
        }
        scheduler.performOnMainThread([=] {
            ImageController* controller = current();
            // A missing preview is not reported yet, since the full pass may still succeed. task_
            // stays set, so isDecoding() remains true until the second callback.
            if (controller == nullptr || !preview) {
                return;
            }
            controller->frame_ = preview;
            if (controller->frameHandler_) {
                controller->frameHandler_(preview, key.file, key.reference);
            }
            if (controller->stateDidChange_) {
                controller->stateDidChange_();
            }
        });
        // The full pass follows at once instead of after a main-thread turn; its result is handed
        // over after the preview's and, like it, only while the request is current.
        std::shared_ptr<engine::Image> full;
        try {
            full = wrapped(renderWorker->image(key.file.path, key.file.packageRoot,
                                               key.presentation, key.backgroundColor,
                                               key.rasterSize, key.verticalScrollProgress, stop));
        } catch (const std::exception&) {
            full = nullptr;
        }
        scheduler.performOnMainThread([=] {
            ImageController* controller = current();
            if (controller == nullptr) {
                return;
            }
            controller->task_.reset();
            controller->hasFinishedCurrentRequest_ = true;
            if (full) {
                controller->frame_ = full;
                controller->cacheFrame(key, full);
                if (controller->frameHandler_) {
                    controller->frameHandler_(full, key.file, key.reference);
                }
            } else if (!preview) {
                // Reached when both passes gave nothing. If just the full pass fails, the preview
                // stays as the frame, uncached and unlogged, and the request still counts as
                // finished.
                controller->frame_.reset();
                qCCritical(sceneBackgroundMediaLog, "Background image decoding failed.");
                if (controller->frameHandler_) {
                    controller->frameHandler_(nullptr, key.file, key.reference);
                }
            }
            if (controller->stateDidChange_) {
                controller->stateDidChange_();
            }
        });
    });
}

// Erasing an equal key before appending keeps one entry per key with the newest at the back: from
// A, B, C, D, using B again gives A, C, D, B, and adding E then drops A. `key` must not refer into
// cachedFrames_, because the erase would destroy it before it is copied.
void ImageController::cacheFrame(const Key& key, std::shared_ptr<engine::Image> image) {
    std::erase_if(cachedFrames_, [&](const auto& entry) { return entry.first == key; });
    cachedFrames_.emplace_back(key, std::move(image));
    while (cachedFrames_.size() > kCacheCapacity) {
        cachedFrames_.erase(cachedFrames_.begin());
    }
}

}  // namespace mirel::canvas
