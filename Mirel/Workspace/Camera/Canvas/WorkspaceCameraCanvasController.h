#pragma once

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <functional>
#include <optional>

#include "Mirel/Workspace/Camera/WorkspaceCameraInteractionProjection.h"

class QKeyEvent;
class QMouseEvent;
class QTimer;
class QWheelEvent;

namespace mirel::workspace {

class CameraInteractionSurface;
class WorkspaceCameraModel;
class WorkspaceFocusPickingState;

// Turns the canvas's pointer and key events into camera edits. On the canvas surface a left drag
// orbits, a middle drag (or Shift with the left button) pans, and the wheel moves the camera
// along its axis (one dolly per wheel gesture, ended 0.3 s after the last turn of the wheel).
// Every move previews; releasing commits once. The canvas's move and depth controls report their
// drags and double-clicks directly (pan, dolly, reset of that part). A click that did not drag
// picks the focus while focus blur is on and click-to-focus is presented or Alt is held: the
// surface's hit test (or, with nothing hit, the current distance) becomes the custom focus
// distance and the focus control moves to the click; any other click goes to `onSelect` (device
// selection). Escape cancels a drag (restoring the camera) and ends click-to-focus.
//
// Install it as an event filter of the canvas view, or call the handlers from the view's own
// event functions. Points are in the view's coordinates. Main thread only.
class WorkspaceCameraCanvasController final : public QObject {
    Q_OBJECT
public:
    WorkspaceCameraCanvasController(WorkspaceCameraModel& model,
                                    WorkspaceFocusPickingState& focusPicking,
                                    CameraInteractionSurface& surface, QObject* parent = nullptr);
    ~WorkspaceCameraCanvasController() override;

    // Whether the camera can be edited now (the timeline allows it); by default whether the
    // model has an edit target.
    void setCanEditCamera(std::function<bool()> canEdit);
    // Receives the clicks that are not focus picks.
    void setOnSelect(std::function<void(QPointF viewPoint)> onSelect);

    // The canvas surface; each returns whether it used the event.
    bool mousePress(const QMouseEvent& event);
    bool mouseMove(const QMouseEvent& event);
    bool mouseRelease(const QMouseEvent& event);
    bool wheel(const QWheelEvent& event);
    bool keyPress(const QKeyEvent& event);
    // The drag was lost (the window became inactive, the canvas went away): a running camera
    // drag is cancelled and restored.
    void cancel();
    // The canvas disappeared: cancels and ends click-to-focus.
    void canvasDidDisappear();

    // A click that did not drag at `point`: picks the focus when it should (see above) and
    // returns true, also when the pick is refused because the camera cannot be edited now;
    // false when the click is not a focus pick.
    bool handleFocusClick(QPointF point, bool altHeld);

    // The move (pan) and depth (dolly) controls.
    void controlDragChanged(CanvasInteractionKind kind, QSizeF translation);
    void controlDragEnded(CanvasInteractionKind kind);
    void controlDoubleClicked(CanvasInteractionKind kind);

    // The crosshair cursor is shown while focus blur is on and click-to-focus is presented.
    bool showsFocusCursor() const;
    // The kind of the drag in progress on the surface (not counting the controls).
    std::optional<CanvasInteractionKind> surfaceDrag() const;
    bool isWheelGestureActive() const;
    // Ends a wheel gesture now (normally 0.3 s after the last wheel event).
    void finishWheelGesture();

    // A press becomes a drag after this many pixels.
    static constexpr double kDragThreshold = 3;
    // Wheel travel in canvas pixels of dolly per 15° notch.
    static constexpr double kWheelPixelsPerNotch = 50;
    static constexpr int kWheelGestureMilliseconds = 300;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Press {
        QPointF origin;
        CanvasInteractionKind kind;
        bool isDragging = false;
    };

    void handleClick(QPointF point, bool altHeld);
    void redraw();

    QPointer<WorkspaceCameraModel> model_;
    QPointer<WorkspaceFocusPickingState> focusPicking_;
    CameraInteractionSurface& surface_;
    std::function<bool()> canEdit_;
    std::function<void(QPointF)> onSelect_;
    std::optional<Press> press_;
    double wheelTravel_ = 0;
    bool wheelActive_ = false;
    QTimer* wheelTimer_;
};

}  // namespace mirel::workspace
