/*
 * Translates the mouse, wheel and key events of a canvas into previews, commits and cancels on the
 * camera model. A surface drag lives in `press_` from press to release, and a wheel gesture in
 * `wheelTravel_` and `wheelActive_` until its timer fires. The two do not overlap: a press first
 * finishes the wheel gesture, and the wheel is ignored during a press. A release without a drag
 * becomes a click, which is offered to focus picking first and reaches the selection callback only
 * when picking declines it.
 */
#include "Mirel/Workspace/Camera/Canvas/WorkspaceCameraCanvasController.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "Mirel/Workspace/Camera/CameraInteractionSurface.h"
#include "Mirel/Workspace/Camera/Focus/WorkspaceFocusPickingState.h"
#include "Mirel/Workspace/Camera/WorkspaceCameraModel.h"

namespace mirel::workspace {

// The model and the picking state are tracked by QPointer and may be destroyed first, hence the
// null checks in the handlers. `surface` is a plain reference and must outlive the controller.
WorkspaceCameraCanvasController::WorkspaceCameraCanvasController(
    WorkspaceCameraModel& model, WorkspaceFocusPickingState& focusPicking,
    CameraInteractionSurface& surface, QObject* parent)
    : QObject(parent),
      model_(&model),
      focusPicking_(&focusPicking),
      surface_(surface),
      wheelTimer_(new QTimer(this)) {
    wheelTimer_->setSingleShot(true);
    wheelTimer_->setInterval(kWheelGestureMilliseconds);
    connect(wheelTimer_, &QTimer::timeout, this,
            &WorkspaceCameraCanvasController::finishWheelGesture);
}

WorkspaceCameraCanvasController::~WorkspaceCameraCanvasController() = default;

void WorkspaceCameraCanvasController::setCanEditCamera(std::function<bool()> canEdit) {
    canEdit_ = std::move(canEdit);
}

void WorkspaceCameraCanvasController::setOnSelect(std::function<void(QPointF)> onSelect) {
    onSelect_ = std::move(onSelect);
}

void WorkspaceCameraCanvasController::redraw() {
    surface_.requestRedraw();
}

bool WorkspaceCameraCanvasController::mousePress(const QMouseEvent& event) {
    if (!model_)
        return false;
    std::optional<CanvasInteractionKind> kind;
    if (event.button() == Qt::LeftButton)
        kind = event.modifiers().testFlag(Qt::ShiftModifier) ? CanvasInteractionKind::pan
                                                             : CanvasInteractionKind::orbit;
    else if (event.button() == Qt::MiddleButton)
        kind = CanvasInteractionKind::pan;
    // A second button pressed during a drag is left alone, so the running drag keeps its kind and
    // origin.
    if (!kind || press_)
        return false;
    // The dolly has to end before the drag previews its own kind; otherwise the timer would end it
    // in the middle of the drag.
    if (wheelActive_)
        finishWheelGesture();
    press_ = Press{event.position(), *kind};
    return true;
}

bool WorkspaceCameraCanvasController::mouseMove(const QMouseEvent& event) {
    if (!press_ || !model_)
        return false;
    // The offset is measured from the press, not from the previous move, so each preview carries
    // the whole drag.
    const QPointF offset = event.position() - press_->origin;
    // Below the threshold the move is consumed without a preview: an offset of (2, 2) is about
    // 2.83 pixels and can still become a click, while (3, 0) starts the drag. The flag then stays
    // set, so dragging back to the origin does not turn the drag into a click.
    if (!press_->isDragging) {
        if (std::hypot(offset.x(), offset.y()) < kDragThreshold)
            return true;
        press_->isDragging = true;
    }
    model_->previewInteraction(press_->kind, QSizeF(offset.x(), offset.y()), surface_.viewSize());
    redraw();
    return true;
}

bool WorkspaceCameraCanvasController::mouseRelease(const QMouseEvent& event) {
    if (!press_)
        return false;
    const bool leftRelease = event.button() == Qt::LeftButton;
    if (!leftRelease && event.button() != Qt::MiddleButton)
        return false;
    // The press is copied and cleared before the model is called, so anything that reacts to the
    // model already sees no surface drag.
    const Press ended = *press_;
    press_.reset();
    if (!model_)
        return true;
    if (ended.isDragging) {
        // One more preview at the release position makes the commit include movement since the
        // last move event.
        const QPointF offset = event.position() - ended.origin;
        model_->previewInteraction(ended.kind, QSizeF(offset.x(), offset.y()), surface_.viewSize());
        model_->endInteraction(ended.kind);
        redraw();
        return true;
    }
    // A middle click without a drag is consumed but does nothing.
    if (leftRelease)
        handleClick(event.position(), event.modifiers().testFlag(Qt::AltModifier));
    return true;
}

bool WorkspaceCameraCanvasController::wheel(const QWheelEvent& event) {
    if (!model_ || press_)
        return false;
    // Pixel deltas are used as they come when the device reports them. Otherwise Qt counts 120
    // angle units per 15° notch, so a half notch of 60 gives 60 / 120 * 50 = 25 pixels. A purely
    // horizontal turn gives 0 and starts no gesture.
    const double travel = !event.pixelDelta().isNull()
                              ? event.pixelDelta().y()
                              : event.angleDelta().y() / 120.0 * kWheelPixelsPerNotch;
    if (travel == 0)
        return true;
    // Turning the wheel away from the user moves the camera closer, like dragging the depth
    // control downwards.
    wheelTravel_ += travel;
    wheelActive_ = true;
    // The preview takes the sum since the gesture began: two notches of 50 send 50 and then 100.
    model_->previewInteraction(CanvasInteractionKind::dolly, QSizeF(0, wheelTravel_),
                               surface_.viewSize());
    // Starting a running timer restarts it, so the gesture ends only after a full interval without
    // wheel travel.
    wheelTimer_->start();
    redraw();
    return true;
}

void WorkspaceCameraCanvasController::finishWheelGesture() {
    wheelTimer_->stop();
    // Direct calls and the timer both arrive here; the flag makes sure that a gesture is ended
    // once.
    if (!wheelActive_)
        return;
    wheelActive_ = false;
    wheelTravel_ = 0;
    if (model_)
        model_->endInteraction(CanvasInteractionKind::dolly);
    redraw();
}

bool WorkspaceCameraCanvasController::keyPress(const QKeyEvent& event) {
    if (event.key() != Qt::Key_Escape)
        return false;
    cancel();
    if (focusPicking_)
        focusPicking_->setPresented(false);
    return true;
}

void WorkspaceCameraCanvasController::cancel() {
    press_.reset();
    wheelTimer_->stop();
    wheelActive_ = false;
    wheelTravel_ = 0;
    if (model_)
        model_->cancelInteraction();
    redraw();
}

void WorkspaceCameraCanvasController::canvasDidDisappear() {
    cancel();
    if (focusPicking_)
        focusPicking_->setPresented(false);
}

void WorkspaceCameraCanvasController::controlDragChanged(CanvasInteractionKind kind,
                                                         QSizeF translation) {
    if (!model_)
        return;
    if (wheelActive_)
        finishWheelGesture();
    model_->previewInteraction(kind, translation, surface_.viewSize());
    redraw();
}

void WorkspaceCameraCanvasController::controlDragEnded(CanvasInteractionKind kind) {
    if (!model_)
        return;
    model_->endInteraction(kind);
    redraw();
}

void WorkspaceCameraCanvasController::controlDoubleClicked(CanvasInteractionKind kind) {
    if (!model_)
        return;
    model_->resetInteraction(kind);
    redraw();
}

bool WorkspaceCameraCanvasController::showsFocusCursor() const {
    // Holding Alt also allows a pick in handleFocusClick, but it does not change the cursor.
    return model_ && focusPicking_ && focusPicking_->isPresented() &&
           model_->settings().lensEffects.focusBlur.enabled;
}

std::optional<CanvasInteractionKind> WorkspaceCameraCanvasController::surfaceDrag() const {
    if (!press_ || !press_->isDragging)
        return std::nullopt;
    return press_->kind;
}

bool WorkspaceCameraCanvasController::isWheelGestureActive() const {
    return wheelActive_;
}

void WorkspaceCameraCanvasController::handleClick(QPointF point, bool altHeld) {
    if (!handleFocusClick(point, altHeld) && onSelect_)
        onSelect_(point);
}

bool WorkspaceCameraCanvasController::handleFocusClick(QPointF point, bool altHeld) {
    const bool picksFocus = model_ && model_->settings().lensEffects.focusBlur.enabled &&
                            focusPicking_ && (focusPicking_->isPresented() || altHeld);
    if (!picksFocus)
        return false;
    const bool canEdit = canEdit_ ? canEdit_() : model_->currentEditTarget().has_value();
    // A refused pick still counts as used, so the click does not fall through to device selection.
    if (!canEdit || model_->isSavingCamera())
        return true;
    const QSizeF size = surface_.viewSize();
    const std::optional<double> hit = surface_.hitTest(point);
    const double distance = hit.value_or(model_->settings().lensEffects.focusBlur.focusDistance);
    if (std::isfinite(distance))
        model_->setFocusTarget(scene::SceneCameraFocusTarget::custom, distance);
    // Scales the click to 0 … 1 of the view: x = 300 in a width of 1200 gives 0.25. Clicks outside
    // are clamped to the edge, and a view without extent gives the middle instead of dividing by
    // zero.
    const auto fraction = [](double value, double extent) {
        return extent > 0 ? std::clamp(value / extent, 0.0, 1.0) : 0.5;
    };
    // The picking state ignores this while it is not presented, so an Alt click then sets the
    // focus without moving the control.
    focusPicking_->placeControl(
        QPointF(fraction(point.x(), size.width()), fraction(point.y(), size.height())));
    redraw();
    return true;
}

bool WorkspaceCameraCanvasController::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress:
            return mousePress(static_cast<const QMouseEvent&>(*event));
        case QEvent::MouseMove:
            return mouseMove(static_cast<const QMouseEvent&>(*event));
        case QEvent::MouseButtonRelease:
            return mouseRelease(static_cast<const QMouseEvent&>(*event));
        case QEvent::Wheel:
            return wheel(static_cast<const QWheelEvent&>(*event));
        case QEvent::KeyPress:
            return keyPress(static_cast<const QKeyEvent&>(*event));
        case QEvent::WindowDeactivate:
        case QEvent::FocusOut:
            // Only a surface drag or wheel gesture is cancelled here. The event itself is passed
            // on, because the canvas needs its own focus handling.
            if (press_ || wheelActive_)
                cancel();
            break;
        case QEvent::Hide:
            canvasDidDisappear();
            break;
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace mirel::workspace
