#pragma once

#include <QWidget>
#include <functional>
#include <optional>

#include "Mirel/Timeline/Model/WorkspaceTimelineAudioPresenting.h"
#include "Mirel/Timeline/Views/Tracks/WorkspaceTimelineGeometry.h"

namespace mirel::timeline {

class TimelineAnimatedValue;

// The project-duration bar: a rounded bar from time 0 to the duration with the background audio's
// waveform, the duration named in its middle, a start marker and, at its right end, a handle that
// drags the project to a new length. It computes no duration: a handle drag of at least 1 pt
// reports the pointer (global position) and its horizontal translation on every move and where it
// ended. With editing off it takes no pointer input at all. The widget covers only the part of the
// bar that is on screen (`visibleOffset` is the bar x at its left edge), so a long project costs no
// more than a short one. Main thread only.
class WorkspaceTimelineDurationBar final : public QWidget {
public:
    static constexpr double kHeight = 46;
    static constexpr double kHandleWidth = 28;

    struct State {
        double duration = 0;
        WorkspaceTimelineGeometry geometry;
        std::optional<WorkspaceTimelineAudioPresentation> audio;
        bool canEdit = false;
        double visibleOffset = 0;
    };
    std::function<void(QPointF globalPosition, double translationX)> onChanged;
    std::function<void(QPointF globalPosition)> onEnded;
    // A click on the bar that did not drag the handle.
    std::function<void()> onTap;

    explicit WorkspaceTimelineDurationBar(QWidget* parent = nullptr);
    ~WorkspaceTimelineDurationBar() override;

    void setState(State state);
    const State& state() const { return state_; }
    // The bar's whole width: the duration at the geometry's scale, at least 1 pt.
    double barWidth() const;
    bool isBarHovering() const { return barHovering_; }
    bool isHandleHovering() const { return handleHovering_; }
    bool isDragging() const { return dragging_; }
    // Ends a drag in progress without reporting its end.
    void cancelDrag();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool handleContains(double x) const;
    bool showsHandle() const;
    void setHover(std::optional<QPointF> point);

    State state_;
    bool barHovering_ = false;
    bool handleHovering_ = false;
    bool dragging_ = false;
    bool pressedOnHandle_ = false;
    bool pressed_ = false;
    QPointF pressGlobal_;
    TimelineAnimatedValue* hoverLevel_ = nullptr;
    TimelineAnimatedValue* handleLevel_ = nullptr;
    TimelineAnimatedValue* dragLevel_ = nullptr;
    // The handle as its own element for assistive technologies.
    QWidget* handleElement_ = nullptr;
};

}  // namespace mirel::timeline
