#include "Mirel/Canvas/Live/View/WorkspaceCanvasView.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QMimeData>
#include <QMimeDatabase>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QResizeEvent>
#include <QShortcut>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "Mirel/Canvas/Live/View/WorkspaceCanvasFrameWorker.h"
#include "Mirel/Engine/EngineFailure.h"
#include "Mirel/Engine/Passes/FrameSnapshot.h"
#include "Mirel/Engine/Renderer.h"
#include "Mirel/Support/MainThread.h"
#include "Mirel/Support/PerformanceTrace.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/WorkspaceImmediateHelpBubble.h"
#include "Mirel/Workspace/Background/WorkspaceBackgroundPreview.h"
#include "Mirel/Workspace/Camera/Canvas/CanvasInteractionControls.h"

namespace mirel::canvas {

namespace {

Q_LOGGING_CATEGORY(canvasLog, "mirel.Canvas")

// How long the canvas stays still before it readies a picture background.
constexpr std::chrono::milliseconds kPictureBackgroundIdle{600};
// The shortest time between the starts of two frames: at most 60 frames a second, as a display
// would show them, so a fast renderer does not draw (and read back) pictures no one sees.
constexpr qint64 kFrameIntervalMs = 1000 / 60;

engine::Vector2 pointOf(const QPointF& point) {
    return {static_cast<float>(point.x()), static_cast<float>(point.y())};
}

bool optionHeld(Qt::KeyboardModifiers modifiers) {
    return modifiers.testFlag(Qt::AltModifier);
}

// A rounded rectangle with continuous corners: each corner eases from the straight edge into its
// curve over about 1.53 radii, instead of meeting a circular arc abruptly.
QPainterPath continuousRoundedRect(const QRectF& rect, double radius) {
    constexpr double kExtent = 1.52866;
    const double r =
        std::max(0.0, std::min(radius, std::min(rect.width(), rect.height()) / 2 / kExtent));
    QPainterPath path;
    if (r <= 0) {
        path.addRect(rect);
        return path;
    }
    // One corner in a frame whose corner point is the origin, `along` the incoming edge's
    // direction reversed and `across` the outgoing edge's direction.
    const auto corner = [&](QPointF origin, QPointF along, QPointF across) {
        const auto at = [&](double a, double b) {
            return origin + along * (a * r) + across * (b * r);
        };
        path.lineTo(at(kExtent, 0));
        path.cubicTo(at(1.08849, 0), at(0.86840, 0), at(0.63149, 0.07491));
        path.cubicTo(at(0.37282, 0.16906), at(0.16906, 0.37282), at(0.07491, 0.63149));
        path.cubicTo(at(0, 0.86840), at(0, 1.08849), at(0, kExtent));
    };
    path.moveTo(rect.left() + kExtent * r, rect.top());
    corner(rect.topRight(), {-1, 0}, {0, 1});
    corner(rect.bottomRight(), {0, -1}, {-1, 0});
    corner(rect.bottomLeft(), {1, 0}, {0, -1});
    corner(rect.topLeft(), {0, 1}, {1, 0});
    path.closeSubpath();
    return path;
}

}  // namespace

void WorkspaceCanvasCardFrame::paint(QPainter& painter, QSizeF size, const QColor& outside) {
    const QRectF bounds(QPointF(0, 0), size);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath outsideCard;
    outsideCard.addRect(bounds);
    outsideCard = outsideCard.subtracted(continuousRoundedRect(bounds, kCornerRadius));
    painter.fillPath(outsideCard, outside);
    // A stroke centred half its width inside the edge stays wholly inside the card.
    const double inset = kBorderWidth / 2;
    QColor border(Qt::white);
    border.setAlphaF(static_cast<float>(kBorderOpacity));
    painter.setPen(QPen(border, kBorderWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(continuousRoundedRect(bounds.adjusted(inset, inset, -inset, -inset),
                                           kCornerRadius - inset));
    painter.restore();
}

void WorkspaceCanvasFrameOverlays::paint(QPainter& painter, QSizeF size,
                                         const scene::SceneBackgroundSettings& shown,
                                         const QColor& outside) {
    using workspace::WorkspaceBackgroundPreview;
    const QRectF card(QPointF(0, 0), size);
    // A transparent background is exported with its alpha, so the canvas marks it with the
    // checkerboard as it does any see-through background, rather than black, which would look
    // like an opaque black background.
    if (shown.mode == scene::SceneBackgroundMode::transparent ||
        WorkspaceBackgroundPreview::showsTransparencyGrid(shown)) {
        painter.save();
        // Drawn under what is already there: the picture's own alpha decides how much shows.
        painter.setCompositionMode(QPainter::CompositionMode_DestinationOver);
        // The checkerboard is composed on its own first (its dark cells lie over its white),
        // then goes under the picture as one layer.
        const double ratio =
            painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
        const QSize pixels = (size * ratio).toSize();
        if (grid_.size() != pixels || grid_.devicePixelRatioF() != ratio) {
            grid_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
            grid_.setDevicePixelRatio(ratio);
            grid_.fill(Qt::transparent);
            QPainter gridPainter(&grid_);
            workspace::WorkspaceTransparencyGrid::paint(gridPainter, card);
        }
        painter.drawImage(QPointF(0, 0), grid_);
        painter.restore();
    }
    WorkspaceCanvasCardFrame::paint(painter, size, outside);
}

bool WorkspaceCanvasScreenHold::holds(bool awaiting, std::int64_t nowMs) {
    if (!awaiting) {
        since_.reset();
        return false;
    }
    if (!since_) {
        since_ = nowMs;
    }
    return nowMs - *since_ < kLimitMs;
}

WorkspaceCanvasLayout WorkspaceCanvasLayout::fit(double width, double height,
                                                 std::int64_t canvasWidth,
                                                 std::int64_t canvasHeight) {
    WorkspaceCanvasLayout layout;
    layout.margin = std::clamp(std::min(width, height) * 0.012, 8.0, 12.0);
    const double canvasH = canvasHeight < 2 ? 1.0 : static_cast<double>(canvasHeight);
    const double aspect = std::max(static_cast<double>(canvasWidth) / canvasH, 0.01);
    const double innerWidth = std::max(width - 2 * layout.margin, 1.0);
    layout.cardWidth = std::min(std::max(height - 2 * layout.margin, 1.0) * aspect, innerWidth);
    layout.cardHeight = layout.cardWidth / aspect;
    layout.centerX = layout.margin + innerWidth / 2;
    layout.centerY = height / 2;
    return layout;
}

WorkspaceCanvasView::WorkspaceCanvasView(
    std::unique_ptr<WorkspaceDeviceSceneCoordinator> coordinator, QWidget* parent)
    : QWidget(parent),
      coordinator_(std::move(coordinator)),
      self_(std::make_shared<WorkspaceCanvasView*>(this)) {
    // Every pixel is painted from the picture (or the workspace colour before the first one).
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setAcceptDrops(true);
    setFocusPolicy(Qt::ClickFocus);
    installInputCallbacks();
    // Click-to-focus is often turned on from the inspector, so its Escape cannot wait for the
    // canvas to hold the keyboard focus.
    focusEscape_ = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    focusEscape_->setContext(Qt::WindowShortcut);
    focusEscape_->setEnabled(false);
    connect(focusEscape_, &QShortcut::activated, this, [this] {
        input_.escape();
        updateCursor();
    });
    // Readying a picture background has the graphics driver build shader code (about a hundred
    // milliseconds a kind on a software renderer) on the render thread, where it would hold back
    // the next frame, so it waits until the canvas has been still for a while.
    pictureBackgroundTimer_ = new QTimer(this);
    pictureBackgroundTimer_->setSingleShot(true);
    pictureBackgroundTimer_->setInterval(kPictureBackgroundIdle);
    connect(pictureBackgroundTimer_, &QTimer::timeout, this,
            &WorkspaceCanvasView::preparePictureBackground);
    frameTimer_ = new QTimer(this);
    frameTimer_->setSingleShot(true);
    frameTimer_->setTimerType(Qt::PreciseTimer);
    connect(frameTimer_, &QTimer::timeout, this, &WorkspaceCanvasView::startFrame);
}

WorkspaceCanvasView::~WorkspaceCanvasView() {
    *self_ = nullptr;
    // The worker stops without being waited for (its thread finishes its frame and tears the
    // renderer down on its own); it holds only snapshots, and what it posts checks this view's
    // guard on the main thread.
    worker_.reset();
    input_.tearDown();
    coordinator_->tearDown();
}

void WorkspaceCanvasView::setInputsProvider(std::function<WorkspaceDeviceSceneInputs()> provider) {
    provider_ = std::move(provider);
    refreshInputs();
}

void WorkspaceCanvasView::refreshInputs() {
    if (!provider_) {
        return;
    }
    const WorkspaceDeviceSceneInputs inputs = provider_();
    if (backgroundLayer_ != inputs.background) {
        backgroundLayer_ = inputs.background;
        // The layer is painted with the next picture.
        setNeedsDisplay();
    }
    if (!hasMadeView_) {
        hasMadeView_ = true;
        coordinator_->makeView(*this, inputs);
    } else {
        coordinator_->update(inputs);
    }
    if (queuedSelection_ && editing_ != nullptr && !editing_->isMutating()) {
        const std::optional<std::string> instanceID = *std::exchange(queuedSelection_, {});
        // The save (or an agent's write adopted meanwhile) may have removed the clicked device:
        // such a click is dropped, not turned into a failure.
        const bool stillThere =
            !instanceID || std::any_of(inputs.devices.begin(), inputs.devices.end(),
                                       [&](const scene::SceneDeviceInstance& device) {
                                           return device.id == *instanceID;
                                       });
        if (stillThere) {
            applySelection(instanceID);
        }
    }
}

void WorkspaceCanvasView::setAcceptsInput(bool accepts) {
    if (accepts == acceptsInput_) {
        return;
    }
    acceptsInput_ = accepts;
    if (!accepts) {
        input_.cancelCurrentDrag();
        updateCursor();
    }
}

void WorkspaceCanvasView::commitOpenDeviceTransform() {
    if (!input_.hasCapturedDeviceTransform()) {
        return;
    }
    input_.finishCurrentDrag();
    updateCursor();
}

void WorkspaceCanvasView::cancelOpenDeviceTransform() {
    if (!input_.hasCapturedDeviceTransform()) {
        return;
    }
    input_.cancelCurrentDrag();
    updateCursor();
}

void WorkspaceCanvasView::seeOwnChangeInOpenDeviceTransform() {
    coordinator_->seeOwnChangeInDeviceTransformInteraction();
}

void WorkspaceCanvasView::setCenterGuides(int alignment) {
    if (alignment == centerGuides_) {
        return;
    }
    centerGuides_ = alignment;
    update();
}

void WorkspaceCanvasView::setFocusPicking(bool presented, bool focusCursor) {
    focusPickingPresented_ = presented;
    focusEscape_->setEnabled(presented);
    input_.setUsesFocusCursor(presented && focusCursor);
    updateCursor();
}

engine::Vector2 WorkspaceCanvasView::viewportSize() const {
    return {static_cast<float>(width()), static_cast<float>(height())};
}

void WorkspaceCanvasView::setRendersContinuously(bool continuous) {
    continuous_ = continuous;
    if (continuous) {
        scheduleFrame();
    }
}

void WorkspaceCanvasView::setMultisampling(engine::Multisampling multisampling) {
    multisampling_ = multisampling;
    setNeedsDisplay();
}

void WorkspaceCanvasView::setNeedsDisplay() {
    needsDisplay_ = true;
    scheduleFrame();
}

void WorkspaceCanvasView::prepare(std::function<void()> completion) {
    preparations_.push_back(std::move(completion));
    // Uploads happen with the next frame; a canvas that cannot draw now has nothing to wait for.
    std::weak_ptr<WorkspaceCanvasView*> weak = self_;
    QTimer::singleShot(0, this, [weak] {
        const auto self = weak.lock();
        if (self && *self != nullptr && !(*self)->canDraw()) {
            (*self)->runPreparations(std::exchange((*self)->preparations_, {}));
        }
    });
    setNeedsDisplay();
}

// Readies one kind of picture background while the canvas is still, so the first gradient,
// wallpaper, image or video the person picks shows at the pace of any other frame.
void WorkspaceCanvasView::preparePictureBackground() {
    if (!worker_ || picturesPrepared_ || preparingPicture_ || continuous_ || frameInFlight_ ||
        frameTimer_->isActive() || !canDraw()) {
        return;
    }
    preparingPicture_ = true;
    QPointer<WorkspaceCanvasView> guard(this);
    // The worker may finish this after the view is gone: the guard is read on the main thread.
    worker_->preparePictureBackground([guard](bool left, QString failure) {
        support::postToMainThread([guard, left, failure] {
            if (!guard) {
                return;
            }
            WorkspaceCanvasView& view = *guard;
            view.preparingPicture_ = false;
            if (!failure.isEmpty()) {
                // Only a head start is lost: the first such frame readies it as it draws.
                qCWarning(canvasLog, "Readying picture backgrounds failed: %s",
                          qPrintable(failure));
                view.picturesPrepared_ = true;
            } else {
                view.picturesPrepared_ = !left;
            }
            if (!view.picturesPrepared_ && !view.needsDisplay_) {
                view.pictureBackgroundTimer_->start();
            }
        });
    });
}

void WorkspaceCanvasView::runPreparations(std::vector<std::function<void()>> pending) {
    for (auto& completion : pending) {
        completion();
    }
}

bool WorkspaceCanvasView::canDraw() const {
    return isVisible() && width() > 0 && height() > 0;
}

bool WorkspaceCanvasView::hasFrameComing() const {
    return frameInFlight_ || frameScheduled_ || frameTimer_->isActive();
}

void WorkspaceCanvasView::scheduleFrame() {
    if (frameScheduled_ || frameInFlight_ || frameTimer_->isActive()) {
        return;
    }
    frameScheduled_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            frameScheduled_ = false;
            startFrame();
        },
        Qt::QueuedConnection);
}

void WorkspaceCanvasView::startFrame() {
    if (frameInFlight_ || (!needsDisplay_ && !continuous_) || !canDraw()) {
        return;
    }
    // Paused, a screen video that seeks to the new time shows it only a moment later: until then
    // the canvas keeps its previous picture, so the camera, devices and labels never show a time
    // their screens do not (once per seek, for at most the hold limit; the first picture is never
    // kept back).
    if (!holdClock_.isValid()) {
        holdClock_.start();
    }
    if (screenHold_.holds(framesDrawn_ > 0 && coordinator_->isAwaitingScreenFrames(),
                          holdClock_.elapsed())) {
        frameTimer_->start(static_cast<int>(kFrameIntervalMs));
        return;
    }
    needsDisplay_ = false;
    frameTimer_->stop();
    frameClock_.start();
    const double ratio = devicePixelRatioF();
    engine::RenderRequest request;
    request.width = std::max(1, static_cast<int>(std::lround(width() * ratio)));
    request.height = std::max(1, static_cast<int>(std::lround(height() * ratio)));
    request.multisampling = multisampling_;
    request.time = sceneTime_;
    const bool settled = coordinator_->isInitialSceneSettled();
    // Frames while the scene loads are drawn without multisampling; the first one showing it
    // settled at half the pixels each way too.
    const bool preview = settled && !settledFrameStarted_;
    double pictureRatio = ratio;
    if (!settledFrameStarted_) {
        request.multisampling = engine::Multisampling::none;
    }
    if (preview) {
        request.width = std::max(1, (request.width + 1) / 2);
        request.height = std::max(1, (request.height + 1) / 2);
        pictureRatio = static_cast<double>(request.width) / width();  // fills the card as it is
    }
    settledFrameStarted_ = settledFrameStarted_ || settled;
    std::shared_ptr<const engine::FrameSnapshot> snapshot;
    try {
        snapshot = std::make_shared<const engine::FrameSnapshot>(
            engine::Renderer::snapshot(coordinator_->scene(), request));
    } catch (const std::exception& failure) {
        // A scene without a camera: reported as a failed frame, not tried again until asked.
        if (renderFailure_.isEmpty()) {
            qCCritical(canvasLog, "A canvas frame failed: %s", failure.what());
        }
        renderFailure_ = QString::fromUtf8(failure.what());
        if (settled) {
            // Nothing more will come to show: the loading overlay does not wait for it.
            coordinator_->initialSettledFramePresented();
        }
        runPreparations(std::exchange(preparations_, {}));
        Q_EMIT frameDrawn();
        return;
    }
    if (!worker_) {
        worker_ = std::make_unique<WorkspaceCanvasFrameWorker>();
    }
    frameInFlight_ = true;
    // Whether this frame shows the opened scene complete: the loading overlay waits for it.
    inFlightShowsSettledScene_ = settled;
    inFlightIsPreview_ = preview;
    pictureBackgroundTimer_->stop();
    // Those waiting for a frame wait for the full one.
    if (!preview) {
        inFlightPreparations_ = std::exchange(preparations_, {});
    }
    QPointer<WorkspaceCanvasView> guard(this);
    // What the canvas paints around the picture, composed on the render thread too.
    auto finish = [overlays = overlays_, layer = backgroundLayer_,
                   outside = widgets::Palette::workspace()](QImage& picture) {
        QPainter painter(&picture);
        // Overlays are painted in the card's points over the picture's pixels.
        const QSizeF size = picture.deviceIndependentSize();
        overlays->paint(painter, size, layer, outside);
        // What the picture leaves transparent shows as its premultiplied colour, as on a window.
        painter.setCompositionMode(QPainter::CompositionMode_DestinationOver);
        painter.fillRect(QRectF(QPointF(0, 0), size), Qt::black);
        painter.end();
        // Opaque now, so the window copies it as it stands.
        picture.reinterpretAsFormat(QImage::Format_RGB32);
    };
    worker_->draw(std::move(snapshot), request, pictureRatio, std::move(finish),
                  [guard](WorkspaceCanvasFrameWorker::Picture picture) {
                      support::postToMainThread([guard, picture = std::move(picture)] {
                          if (guard) {
                              guard->pictureArrived(picture.image, picture.failure,
                                                    picture.snapshot);
                          }
                      });
                  });
}

void WorkspaceCanvasView::pictureArrived(
    QImage picture, const QString& failure,
    const std::shared_ptr<const engine::FrameSnapshot>& snapshot) {
    frameInFlight_ = false;
    if (std::exchange(inFlightIsPreview_, false)) {
        // Shown until the full frame, drawn next at once, replaces it; a failure is left for the
        // full frame to report.
        if (failure.isEmpty()) {
            showPicture(std::move(picture));
            pictureIsReduced_ = true;
            update();
            Q_EMIT reducedFrameDrawn();
            if (support::PerformanceTrace::isEnabled()) {
                support::PerformanceTrace::markOnce("canvas.frame.first");
                support::PerformanceTrace::markOnce("canvas.frame.reduced");
            }
        }
        needsDisplay_ = true;
        startFrame();
        return;
    }
    // Drawn from the settled scene, and the scene is settled still: what the canvas shows now is
    // the opened scene complete.
    const bool showsSettledScene =
        std::exchange(inFlightShowsSettledScene_, false) && coordinator_->isInitialSceneSettled();
    if (failure.isEmpty()) {
        showPicture(std::move(picture));
        pictureIsReduced_ = false;
        ++framesDrawn_;
        renderFailure_.clear();
        update();
        if (support::PerformanceTrace::isEnabled()) {
            support::PerformanceTrace::markOnce("canvas.frame.first");
            // The opened scene at full quality, as the export draws it, is marked once painted.
            refinedFrameAwaitsPaint_ = refinedFrameAwaitsPaint_ || showsSettledScene;
        }
    } else {
        if (renderFailure_.isEmpty()) {
            qCCritical(canvasLog, "A canvas frame failed: %s", qPrintable(failure));
        }
        renderFailure_ = failure;
    }
    if (showsSettledScene) {
        // A failed frame counts too: the canvas shows its failure, and the overlay must not stay.
        coordinator_->initialSettledFramePresented();
    } else if (coordinator_->isPreparingInitialResources() &&
               coordinator_->isInitialSceneSettled()) {
        // The scene settled while this frame was drawn: the next one shows it complete.
        needsDisplay_ = true;
    }
    runPreparations(std::exchange(inFlightPreparations_, {}));
    Q_EMIT frameDrawn();
    // A picture an image raised while the frame was drawn (a video's next frame) is drawn too.
    if (snapshot && snapshot->hasNewerImages()) {
        needsDisplay_ = true;
    }
    if (needsDisplay_ || continuous_) {
        const qint64 wait = kFrameIntervalMs - frameClock_.elapsed();
        if (wait > 0) {
            frameTimer_->start(static_cast<int>(wait));
        } else {
            startFrame();
        }
    }
    if (!frameInFlight_ && !frameTimer_->isActive() && !picturesPrepared_ && framesDrawn_ > 0) {
        pictureBackgroundTimer_->start();
    }
}

void WorkspaceCanvasView::showPicture(QImage picture) {
    QImage shown = std::exchange(picture_, std::move(picture));
    if (worker_ && !shown.isNull()) {
        worker_->release(std::move(shown));
    }
}

void WorkspaceCanvasView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (hasMadeView_) {
        coordinator_->beginRenderUpdate();
        coordinator_->refreshRenderState();
        coordinator_->endRenderUpdate();
        // The gizmo keeps its size on screen.
        refreshInputs();
    }
    setNeedsDisplay();
}

void WorkspaceCanvasView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The render thread makes its renderer (a graphics context, the frame pipeline) while the
    // scene's devices load, instead of after them with the first frame.
    if (!worker_) {
        worker_ = std::make_unique<WorkspaceCanvasFrameWorker>();
        worker_->prepareRenderer();
    }
    coordinator_->setInitialSettledFrameAwaited(true);
    setNeedsDisplay();
}

QImage WorkspaceCanvasView::grabPicture(bool withGuides) const {
    QImage shown = picture_;
    if (withGuides && !shown.isNull() && centerGuides_ != 0) {
        QPainter painter(&shown);
        const QSizeF size = shown.deviceIndependentSize();
        painter.scale(size.width() / std::max(1, width()), size.height() / std::max(1, height()));
        paintCenterGuides(painter);
    }
    return shown;
}

void WorkspaceCanvasView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (picture_.isNull()) {
        // Until the first picture arrives the card shows the workspace colour (and the loading
        // state above it).
        painter.fillRect(rect(), widgets::Palette::workspace());
        return;
    }
    if (!pictureIsReduced_ && picture_.devicePixelRatio() != devicePixelRatioF()) {
        // The window moved to a screen of another pixel ratio: draw the picture anew for it.
        setNeedsDisplay();
    }
    if (picture_.deviceIndependentSize() == QSizeF(size()) &&
        picture_.devicePixelRatio() == devicePixelRatioF()) {
        painter.drawImage(QPointF(0, 0), picture_);
    } else {
        // The reduced preview (fewer pixels than the window has), or a picture drawn for the size
        // or pixel ratio before a change, is stretched over the card: drawn at a point, a
        // picture whose pixel ratio is below the window's would cover only part of it.
        painter.drawImage(QRectF(rect()), picture_);
    }
    paintCenterGuides(painter);
    if (std::exchange(refinedFrameAwaitsPaint_, false)) {
        // The opened scene at full quality is on screen now (this paint is flushed as it ends).
        support::PerformanceTrace::markOnce("canvas.frame.devices");
        support::PerformanceTrace::markOnce("canvas.frame.refined");
    }
}

void WorkspaceCanvasView::paintCenterGuides(QPainter& painter) const {
    if (centerGuides_ == 0) {
        return;
    }
    QColor halo = widgets::Palette::workspaceAccentEmphasis();
    halo.setAlphaF(0.24f);
    const QColor line = widgets::Palette::workspaceAccent();
    const QPointF centre(width() / 2.0, height() / 2.0);
    // Each guide is a 4-point halo with a 1-point line over it.
    const auto guide = [&](bool vertical) {
        for (const auto& [thickness, colour] : {std::pair{4.0, halo}, std::pair{1.0, line}}) {
            const QRectF band = vertical
                                    ? QRectF(centre.x() - thickness / 2, 0, thickness, height())
                                    : QRectF(0, centre.y() - thickness / 2, width(), thickness);
            painter.fillRect(band, colour);
        }
    };
    if ((centerGuides_ & workspace::WorkspaceCanvasCenterAlignment::kHorizontal) != 0) {
        guide(true);
    }
    if ((centerGuides_ & workspace::WorkspaceCanvasCenterAlignment::kVertical) != 0) {
        guide(false);
    }
}

void WorkspaceCanvasView::installInputCallbacks() {
    WorkspaceCanvasInputTracker::Callbacks callbacks;
    callbacks.onClick = [this](engine::Vector2 normalized, engine::Vector2 point, bool option) {
        handleClick(normalized, point, option);
    };
    callbacks.onCancelFocusPicking = [this] {
        setFocusPicking(false, false);
        if (camera_ != nullptr) {
            camera_->cancelFocusPicking();
        }
    };
    // A gizmo press begins its drag also while a device save runs (an earlier drag's, or the
    // adoption of a write from outside): the device model queues the drag's save behind it.
    callbacks.onDeviceTransformHover = [this](std::optional<engine::Vector2> point) {
        return coordinator_->updateDeviceTransformHover(point);
    };
    callbacks.onDeviceTransformBegan = [this](engine::Vector2 point) {
        const bool began = coordinator_->beginDeviceTransformInteraction(point);
        updateCursor();
        return began;
    };
    callbacks.onDeviceTransformChanged = [this](engine::Vector2 translation) {
        coordinator_->previewDeviceTransformInteraction(translation);
    };
    callbacks.onDeviceTransformEnded = [this] {
        const auto preview = coordinator_->endDeviceTransformInteraction();
        updateCursor();
        if (!preview) {
            return;
        }
        if (editing_ == nullptr) {
            coordinator_->deviceTransformCommitDidFinish(false);
            return;
        }
        std::weak_ptr<WorkspaceCanvasView*> weak = self_;
        // Saved: the device's own transform with what the drag moved; shown meanwhile: the
        // transform the person let go of.
        editing_->commitTransform(
            preview->instanceID, preview->saved.value_or(preview->transform), preview->baseline,
            [weak](bool succeeded) {
                const auto self = weak.lock();
                if (self && *self != nullptr) {
                    (*self)->refreshInputs();
                    (*self)->coordinator_->deviceTransformCommitDidFinish(succeeded);
                }
            });
    };
    callbacks.onDeviceTransformCancelled = [this] {
        coordinator_->cancelDeviceTransformInteraction();
        updateCursor();
    };
    callbacks.onDragChanged = [this](engine::Vector2 translation) {
        if (camera_ != nullptr && camera_->canEditCamera()) {
            camera_->previewOrbit(translation, viewportSize());
        }
    };
    callbacks.onDragEnded = [this] {
        if (camera_ != nullptr && camera_->canEditCamera()) {
            camera_->endOrbit();
        }
    };
    callbacks.onDragCancelled = [this] {
        if (camera_ != nullptr) {
            camera_->cancelInteraction();
        }
    };
    input_.callbacks = std::move(callbacks);
}

void WorkspaceCanvasView::handleClick(engine::Vector2 normalized, engine::Vector2 point,
                                      bool option) {
    if (camera_ != nullptr &&
        camera_->handleFocusClick(normalized, coordinator_->focusDistance(point), option)) {
        return;
    }
    if (editing_ == nullptr) {
        return;
    }
    // A click while a device change is being saved is kept (what lay under the pointer then) and
    // applied once the save is over: a click is never lost.
    const std::optional<std::string> hit = coordinator_->deviceInstanceID(point);
    if (editing_->isMutating()) {
        queuedSelection_ = hit;
        return;
    }
    queuedSelection_.reset();
    applySelection(hit);
}

void WorkspaceCanvasView::applySelection(const std::optional<std::string>& instanceID) {
    if (instanceID) {
        editing_->select(*instanceID);
    } else {
        editing_->clearSelectionFromCanvasBackground();
    }
    refreshInputs();
}

void WorkspaceCanvasView::updateCursor() {
    switch (input_.cursor()) {
        case WorkspaceCanvasInputTracker::Cursor::crosshair:
            setCursor(Qt::CrossCursor);
            break;
        case WorkspaceCanvasInputTracker::Cursor::closedHand:
            setCursor(Qt::ClosedHandCursor);
            break;
        case WorkspaceCanvasInputTracker::Cursor::openHand:
            setCursor(Qt::OpenHandCursor);
            break;
        case WorkspaceCanvasInputTracker::Cursor::arrow:
            unsetCursor();
            break;
    }
}

void WorkspaceCanvasView::mousePressEvent(QMouseEvent* event) {
    if (!acceptsInput_ || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    input_.setViewSize(viewportSize());
    setFocus(Qt::MouseFocusReason);
    input_.press(pointOf(event->position()), event->modifiers().testFlag(Qt::ControlModifier));
    updateCursor();
}

void WorkspaceCanvasView::mouseMoveEvent(QMouseEvent* event) {
    if (!acceptsInput_) {
        return;
    }
    if (input_.isPressed()) {
        input_.move(pointOf(event->position()), optionHeld(event->modifiers()));
    } else {
        input_.hover(pointOf(event->position()));
    }
    updateCursor();
}

void WorkspaceCanvasView::mouseReleaseEvent(QMouseEvent* event) {
    if (!acceptsInput_ || event->button() != Qt::LeftButton) {
        return;
    }
    input_.release(pointOf(event->position()), optionHeld(event->modifiers()));
    updateCursor();
}

void WorkspaceCanvasView::leaveEvent(QEvent* event) {
    input_.pointerLeft();
    updateCursor();
    QWidget::leaveEvent(event);
}

void WorkspaceCanvasView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        input_.escape();
        updateCursor();
        return;
    }
    QWidget::keyPressEvent(event);
}

void WorkspaceCanvasView::wheelEvent(QWheelEvent* event) {
    // The scene itself never scrolls; the camera may use the wheel.
    if (acceptsInput_ && camera_ != nullptr) {
        camera_->wheel(*event);
    }
    event->accept();
}

bool WorkspaceCanvasView::event(QEvent* event) {
    if (event->type() == QEvent::WindowDeactivate || event->type() == QEvent::FocusOut) {
        // A window being hidden (its close) takes the focus away before the canvas hears of the
        // hide: a device drag is saved then, as the hide would.
        if (window()->isHidden()) {
            commitOpenDeviceTransform();
        }
        input_.cancelCurrentDrag();
        updateCursor();
    }
    if (event->type() == QEvent::ScreenChangeInternal) {
        // Another screen may have another pixel ratio.
        setNeedsDisplay();
    }
    if (event->type() == QEvent::NativeGesture) {
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void WorkspaceCanvasView::hideEvent(QHideEvent* event) {
    // The canvas leaving the screen with its window (a close) saves a device drag where the
    // person left the device; a minimised window drops it, as losing the pointer does.
    if (!event->spontaneous()) {
        commitOpenDeviceTransform();
    }
    input_.cancelCurrentDrag();
    // Minimising the window keeps click-to-focus; the canvas leaving the window ends it.
    if (camera_ != nullptr && event->spontaneous()) {
        camera_->cancelInteraction();
    } else if (camera_ != nullptr) {
        camera_->canvasDidDisappear();
    }
    if (!event->spontaneous()) {
        // Hidden, not minimised: it draws no frame the loading could wait for.
        coordinator_->setInitialSettledFrameAwaited(false);
    }
    QWidget::hideEvent(event);
}

std::optional<std::filesystem::path> WorkspaceCanvasView::droppedMediaFile(
    const QMimeData* data) const {
    if (data == nullptr || !data->hasUrls()) {
        return std::nullopt;
    }
    const QList<QUrl> urls = data->urls();
    if (urls.size() != 1 || !urls.front().isLocalFile()) {
        return std::nullopt;
    }
    const QString file = urls.front().toLocalFile();
    const QMimeType type = QMimeDatabase().mimeTypeForFile(file);
    const QString name = type.name();
    if (!name.startsWith(QStringLiteral("image/")) && !name.startsWith(QStringLiteral("video/"))) {
        return std::nullopt;
    }
    return std::filesystem::path(file.toStdString());
}

void WorkspaceCanvasView::dragEnterEvent(QDragEnterEvent* event) {
    if (acceptsInput_ && droppedMediaFile(event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void WorkspaceCanvasView::dragMoveEvent(QDragMoveEvent* event) {
    if (acceptsInput_ && droppedMediaFile(event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void WorkspaceCanvasView::dropEvent(QDropEvent* event) {
    const auto file = droppedMediaFile(event->mimeData());
    if (!acceptsInput_ || !file || editing_ == nullptr || editing_->isMutating()) {
        event->ignore();
        return;
    }
    std::vector<std::string> ids;
    for (const auto& device : editing_->devices()) {
        ids.push_back(device.id);
    }
    const auto target = coordinator_->screenMediaDropTarget(pointOf(event->position()), ids);
    if (!target || !editing_->importScreenMedia(*file, *target)) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

bool WorkspaceCanvasView::isRenderingAvailable() {
    return engine::Renderer::isHeadlessAvailable();
}

WorkspaceCanvasArea::WorkspaceCanvasArea(WorkspaceCanvasView* view, QWidget* parent)
    : QWidget(parent), view_(view), content_(view) {
    content_->setParent(this);
    widgets::Localization::shared().track(this, [this] {
        setAccessibleName(widgets::localized("workspace.canvas.accessibilityLabel"));
        // The view takes the focus on a click: it carries the canvas's name as well.
        content_->setAccessibleName(accessibleName());
    });
    layoutView();
}

WorkspaceCanvasArea::WorkspaceCanvasArea(QWidget* placeholder, QWidget* parent)
    : QWidget(parent), content_(placeholder) {
    content_->setParent(this);
    widgets::Localization::shared().track(this, [this] {
        setAccessibleName(widgets::localized("workspace.canvas.accessibilityLabel"));
    });
    layoutView();
}

void WorkspaceCanvasArea::setCanvasSize(std::int64_t width, std::int64_t height) {
    if (width == canvasWidth_ && height == canvasHeight_) {
        return;
    }
    canvasWidth_ = width;
    canvasHeight_ = height;
    layoutView();
}

void WorkspaceCanvasArea::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutView();
}

void WorkspaceCanvasArea::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), widgets::Palette::workspace());
}

void WorkspaceCanvasArea::setControlBar(workspace::CanvasInteractionControls* controls) {
    if (controls_ == controls) {
        return;
    }
    delete controls_.data();
    controls_ = controls;
    if (controls != nullptr) {
        controls->setParent(this);
        if (controls->hintBubble() != nullptr) {
            controls->hintBubble()->setParent(this);
        }
        controls->show();
    }
    layoutView();
}

void WorkspaceCanvasArea::setAcceptsInput(bool accepts) {
    if (view_ != nullptr) {
        view_->setAcceptsInput(accepts);
    }
    if (controls_) {
        controls_->setAttribute(Qt::WA_TransparentForMouseEvents, !accepts);
    }
}

workspace::CanvasInteractionControls* WorkspaceCanvasArea::controlBar() const {
    return controls_;
}

QRect WorkspaceCanvasArea::cardGeometry() const {
    return content_->geometry();
}

void WorkspaceCanvasArea::layoutView() {
    const auto layout = WorkspaceCanvasLayout::fit(width(), height(), canvasWidth_, canvasHeight_);
    // Whole pixels that keep the document's aspect: the width is rounded, the height follows it.
    const int cardWidth = std::max(1, static_cast<int>(std::lround(layout.cardWidth)));
    const int cardHeight = std::max(1, static_cast<int>(std::lround(layout.cardHeight)));
    const QRect card(static_cast<int>(std::lround(layout.centerX - cardWidth / 2.0)),
                     static_cast<int>(std::lround(layout.centerY - cardHeight / 2.0)), cardWidth,
                     cardHeight);
    content_->setGeometry(card);
    if (controls_) {
        controls_->setViewportSize(QSizeF(card.size()));
        controls_->placeAt(QPoint(width() / 2, height() - kControlBarInset));
    }
    if (view_ == nullptr) {
        // The placeholder has no frame of its own: clip it to the card's shape.
        const QPainterPath shape = continuousRoundedRect(QRectF(QPointF(0, 0), content_->size()),
                                                         WorkspaceCanvasCardFrame::kCornerRadius);
        content_->setMask(QRegion(shape.toFillPolygon().toPolygon()));
    }
}

}  // namespace mirel::canvas
