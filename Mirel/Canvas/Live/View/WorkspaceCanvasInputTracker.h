#pragma once

#include <functional>
#include <optional>

#include "Mirel/Engine/Vector2.h"

namespace mirel::canvas {

// Turns presses, moves and releases over the canvas into its few gestures: a click, a camera
// drag, or a drag captured by a gizmo handle. A press becomes a drag once it has moved 2 points;
// the capture decision is taken then and holds until the press ends: a drag no gizmo handle takes
// turns the camera. Focus picking and the Option (Alt) key always leave the drag to the camera.
// Escape or losing the window cancels.
// Points are in view points, origin top left, y downward.
class WorkspaceCanvasInputTracker {
public:
    static constexpr float kDragThreshold = 2;

    struct Callbacks {
        std::function<void(engine::Vector2 normalized, engine::Vector2 point, bool optionHeld)>
            onClick;
        std::function<void()> onCancelFocusPicking;
        std::function<bool(std::optional<engine::Vector2> point)> onDeviceTransformHover;
        std::function<bool(engine::Vector2 point)> onDeviceTransformBegan;
        std::function<void(engine::Vector2 translation)> onDeviceTransformChanged;
        std::function<void()> onDeviceTransformEnded;
        std::function<void()> onDeviceTransformCancelled;
        std::function<void(engine::Vector2 translation)> onDragChanged;
        std::function<void()> onDragEnded;
        std::function<void()> onDragCancelled;
    };

    enum class Cursor { arrow, crosshair, openHand, closedHand };

    Callbacks callbacks;

    void setViewSize(engine::Vector2 size) { viewSize_ = size; }
    void setUsesFocusCursor(bool uses);
    bool usesFocusCursor() const { return usesFocusCursor_; }

    // A press with Control held is ignored completely.
    void press(engine::Vector2 point, bool controlHeld);
    void move(engine::Vector2 point, bool optionHeld);
    void release(engine::Vector2 point, bool optionHeld);
    void hover(std::optional<engine::Vector2> point);
    void pointerLeft();
    void escape();
    void cancelCurrentDrag();
    // Ends a running drag as a release there would (a device drag is saved where it is).
    void finishCurrentDrag();
    // Drops every callback after cancelling a running drag.
    void tearDown();

    Cursor cursor() const;
    bool isPressed() const { return dragOrigin_.has_value(); }
    bool isDragging() const { return didDrag_; }
    bool hasCapturedDeviceTransform() const { return capturedDeviceTransform_; }
    engine::Vector2 normalizedPoint(engine::Vector2 point) const;

private:
    void updateHover(std::optional<engine::Vector2> point);

    engine::Vector2 viewSize_;
    bool usesFocusCursor_ = false;
    std::optional<engine::Vector2> dragOrigin_;
    bool didDrag_ = false;
    bool capturedDeviceTransform_ = false;
    bool hoveringDeviceTransform_ = false;
};

}  // namespace mirel::canvas
