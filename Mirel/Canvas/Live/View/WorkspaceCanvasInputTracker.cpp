/*
 * Keeps the state of one press and turns pointer input into callbacks for clicks, camera drags and
 * device drags. A set dragOrigin_ means a press is running; the first move past the threshold
 * decides who gets the drag, and later moves report to that side until a release, finish or cancel
 * clears the state. The hover flag is kept beside it and, with the capture and focus flags,
 * decides the cursor.
 */
#include "Mirel/Canvas/Live/View/WorkspaceCanvasInputTracker.h"

#include <algorithm>
#include <cmath>

namespace mirel::canvas {

void WorkspaceCanvasInputTracker::setUsesFocusCursor(bool uses) {
    if (uses == usesFocusCursor_) {
        return;
    }
    usesFocusCursor_ = uses;
    // Entering focus picking withdraws the hover at once; leaving it restores nothing until the
    // next hover or press.
    if (uses) {
        hoveringDeviceTransform_ = false;
        if (callbacks.onDeviceTransformHover) {
            callbacks.onDeviceTransformHover(std::nullopt);
        }
    }
}

engine::Vector2 WorkspaceCanvasInputTracker::normalizedPoint(engine::Vector2 point) const {
    // Written as negated comparisons so that a NaN size is caught along with zero and negative
    // ones, before the division.
    if (!(viewSize_.x > 0) || !(viewSize_.y > 0)) {
        return {0, 0};
    }
    return {std::clamp(point.x / viewSize_.x, 0.0f, 1.0f),
            std::clamp(point.y / viewSize_.y, 0.0f, 1.0f)};
}

void WorkspaceCanvasInputTracker::updateHover(std::optional<engine::Vector2> point) {
    if (usesFocusCursor_ || !callbacks.onDeviceTransformHover) {
        hoveringDeviceTransform_ = false;
        return;
    }
    hoveringDeviceTransform_ = callbacks.onDeviceTransformHover(point);
}

void WorkspaceCanvasInputTracker::press(engine::Vector2 point, bool controlHeld) {
    if (controlHeld) {
        // No origin is recorded, so the moves and release that follow such a press do nothing
        // either.
        return;
    }
    updateHover(point);
    dragOrigin_ = point;
    didDrag_ = false;
    capturedDeviceTransform_ = false;
}

void WorkspaceCanvasInputTracker::move(engine::Vector2 point, bool optionHeld) {
    if (!dragOrigin_) {
        return;
    }
    const engine::Vector2 origin = *dragOrigin_;
    if (!didDrag_) {
        // From (10, 10), a move to (11, 11) covers about 1.4 points and may still end as a click;
        // (12, 11) covers about 2.2 and starts a drag. Moving back afterwards does not undo it.
        if (std::hypot(point.x - origin.x, point.y - origin.y) < kDragThreshold) {
            return;
        }
        didDrag_ = true;
        if (!usesFocusCursor_ && !optionHeld) {
            // Asked with the press point rather than the current one, so the handle that was
            // pressed is the one tested.
            capturedDeviceTransform_ =
                callbacks.onDeviceTransformBegan ? callbacks.onDeviceTransformBegan(origin) : false;
        }
    }
    // Measured from the press and not from the last move, so receivers must not add these up.
    const engine::Vector2 translation{point.x - origin.x, point.y - origin.y};
    if (capturedDeviceTransform_) {
        if (callbacks.onDeviceTransformChanged) {
            callbacks.onDeviceTransformChanged(translation);
        }
    } else if (callbacks.onDragChanged) {
        callbacks.onDragChanged(translation);
    }
}

void WorkspaceCanvasInputTracker::release(engine::Vector2 point, bool optionHeld) {
    if (!dragOrigin_) {
        return;
    }
    if (didDrag_) {
        finishCurrentDrag();
        return;
    }
    dragOrigin_.reset();
    if (callbacks.onClick) {
        callbacks.onClick(normalizedPoint(point), point, optionHeld);
    }
}

void WorkspaceCanvasInputTracker::finishCurrentDrag() {
    if (!dragOrigin_) {
        return;
    }
    dragOrigin_.reset();
    // Copied before the state is cleared, so the end callbacks run with the tracker already idle.
    const bool captured = capturedDeviceTransform_;
    didDrag_ = false;
    capturedDeviceTransform_ = false;
    updateHover(std::nullopt);
    if (captured) {
        if (callbacks.onDeviceTransformEnded) {
            callbacks.onDeviceTransformEnded();
        }
    } else if (callbacks.onDragEnded) {
        callbacks.onDragEnded();
    }
}

void WorkspaceCanvasInputTracker::cancelCurrentDrag() {
    if (!dragOrigin_) {
        return;
    }
    // Cleared before the callbacks, so a nested cancel returns at once instead of reporting twice.
    // A press that never became a drag is dropped without a callback.
    dragOrigin_.reset();
    if (didDrag_) {
        if (capturedDeviceTransform_) {
            if (callbacks.onDeviceTransformCancelled) {
                callbacks.onDeviceTransformCancelled();
            }
        } else if (callbacks.onDragCancelled) {
            callbacks.onDragCancelled();
        }
    }
    didDrag_ = false;
    capturedDeviceTransform_ = false;
    updateHover(std::nullopt);
}

void WorkspaceCanvasInputTracker::hover(std::optional<engine::Vector2> point) {
    updateHover(point);
}

void WorkspaceCanvasInputTracker::pointerLeft() {
    // A captured drag keeps its hover while the pointer is outside the view.
    if (!capturedDeviceTransform_) {
        updateHover(std::nullopt);
    }
}

void WorkspaceCanvasInputTracker::escape() {
    if (dragOrigin_) {
        cancelCurrentDrag();
    } else if (callbacks.onCancelFocusPicking) {
        callbacks.onCancelFocusPicking();
    }
}

void WorkspaceCanvasInputTracker::tearDown() {
    // The drag is cancelled while the callbacks are still set, so its receiver can drop its
    // preview.
    cancelCurrentDrag();
    updateHover(std::nullopt);
    callbacks = {};
}

WorkspaceCanvasInputTracker::Cursor WorkspaceCanvasInputTracker::cursor() const {
    if (usesFocusCursor_) {
        return Cursor::crosshair;
    }
    // Capture is tested before hover, so the closed hand stays for the whole device drag.
    if (capturedDeviceTransform_) {
        return Cursor::closedHand;
    }
    return hoveringDeviceTransform_ ? Cursor::openHand : Cursor::arrow;
}

}  // namespace mirel::canvas
