#pragma once

#include <QPointer>
#include <QSizeF>
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include "Mirel/Workspace/Camera/WorkspaceCameraInteractionProjection.h"

#include "Mirel/Widgets/WorkspaceImmediateHelpBubble.h"

class QAbstractButton;

namespace mirel::widgets {
class InteractionAnimation;
}  // namespace mirel::widgets

namespace mirel::workspace {

class WorkspaceCameraModel;

// Which centre lines the presented camera sits on: 1 when its local x offset is the workspace
// default's (horizontally centred), 2 when its y offset is (vertically centred); both may be set.
struct WorkspaceCanvasCenterAlignment {
    static constexpr int kHorizontal = 1;
    static constexpr int kVertical = 2;
    int rawValue = 0;

    bool contains(int value) const { return (rawValue & value) == value; }
    bool isEmpty() const { return rawValue == 0; }
    friend bool operator==(WorkspaceCanvasCenterAlignment,
                           WorkspaceCanvasCenterAlignment) = default;

    static WorkspaceCanvasCenterAlignment of(const scene::SceneCameraSettings& settings);
};

// The floating bar at the bottom of the canvas with which the camera is moved: a move (pan) and a
// depth (dolly) control, left to right. Dragging a control previews the camera on the camera
// model, releasing commits once, double-clicking resets that part of the camera. While panning it
// signals each time the camera becomes centred horizontally or vertically (once per arrival: a
// centre is re-armed 7 points (horizontally) or 10 points (vertically) away). Hovering a control
// shows its hint, or why the controls are unavailable, in a bubble under it.
//
// The widget is the control capsule; the hint bubble is a sibling in the same parent, placed by
// `placeAt`. Main thread only.
class CanvasInteractionControls final : public QWidget {
    Q_OBJECT
public:
    explicit CanvasInteractionControls(WorkspaceCameraModel& model, QWidget* parent);
    ~CanvasInteractionControls() override;

    // The capsule: two 44-point controls, 2 apart, padded 5, 58 high.
    static constexpr int kCapsuleHeight = 58;
    static constexpr int kControlSize = 44;
    static constexpr int kPadding = 5;
    static constexpr int kSpacing = 2;
    static constexpr int kHintSpacing = 8;
    static constexpr int kHintAreaWidth = 320;
    static constexpr int kHintAreaHeight = 32;
    static constexpr int kHintWrapWidth = 296;
    static constexpr int kHintOffset = 23;
    // The whole stack: capsule, spacing, hint area.
    static constexpr int kStackHeight = kCapsuleHeight + kHintSpacing + kHintAreaHeight;

    // The size of the fitted canvas on screen, passed with every drag.
    void setViewportSize(QSizeF size) { viewportSize_ = size; }
    QSizeF viewportSize() const { return viewportSize_; }
    // Drags, releases and double-clicks act only while `enabled`; while not `visuallyEnabled` the
    // bar is drawn disabled and takes no input. `disabledHintKey` explains either.
    void setAvailability(bool enabled, bool visuallyEnabled,
                         std::optional<std::string> disabledHintKey);
    bool isInteractionEnabled() const { return isEnabled_; }
    bool isVisuallyEnabled() const { return isVisuallyEnabled_; }

    // Places the stack with its bottom centre at `bottomCentre` (in the parent's coordinates).
    void placeAt(QPoint bottomCentre);

    std::optional<CanvasInteractionKind> hoveredInteraction() const { return hovered_; }
    WorkspaceCanvasCenterAlignment acknowledgedCenterGuides() const { return acknowledged_; }
    bool isHighlighted(CanvasInteractionKind kind) const;
    // The control of a kind (pan, dolly) as a rectangle of this widget.
    QRect controlRect(CanvasInteractionKind kind) const;
    widgets::WorkspaceImmediateHelpBubble* hintBubble() const { return bubble_; }
    // The hint the bubble shows for a hovered kind now (see the class comment).
    QString hintText(CanvasInteractionKind kind) const;

    // Cancels a running camera interaction and forgets the acknowledged centres (Escape, the bar
    // going away, the application going inactive, the controls becoming unavailable).
    void resetInteractionState();

Q_SIGNALS:
    // The camera became centred on a line during a pan (the desktop has no haptics to play).
    void centerAligned(WorkspaceCanvasCenterAlignment alignment);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    std::optional<CanvasInteractionKind> kindAt(QPointF point) const;
    void setHovered(std::optional<CanvasInteractionKind> kind);
    void updateHint();
    void dragChanged(CanvasInteractionKind kind, QPointF position);
    void preparePanFeedback();
    void updatePanFeedback();

    QPointer<WorkspaceCameraModel> model_;
    QPointer<widgets::WorkspaceImmediateHelpBubble> bubble_;
    widgets::InteractionAnimation* panHighlight_ = nullptr;
    widgets::InteractionAnimation* dollyHighlight_ = nullptr;
    QSizeF viewportSize_;
    bool isEnabled_ = true;
    bool isVisuallyEnabled_ = true;
    std::optional<std::string> disabledHintKey_;
    std::optional<CanvasInteractionKind> hovered_;
    std::optional<CanvasInteractionKind> dragKind_;
    QPointF dragOrigin_;
    WorkspaceCanvasCenterAlignment acknowledged_;
    QPoint bottomCentre_;
    // The two controls' accessibility elements, pan then dolly.
    std::vector<QAbstractButton*> accessibilityElements_;
};

}  // namespace mirel::workspace
