#pragma once

#include <QWidget>
#include <cstdint>
#include <optional>

#include "Mirel/Scene/Camera/CameraAnimationInsertionCandidate.h"
#include "Mirel/Timeline/Views/Tracks/WorkspaceTimelineGeometry.h"

namespace mirel::timeline {

class WorkspaceTimelineModel;

// The ghost of a proposed camera clip: the clip surface at the proposal's range (widened evenly to
// 4 pt when narrower) with a "plus" and "Add Animation" where it fits. Pure drawing.
struct WorkspaceTimelineInsertionCandidateView {
    scene::CameraAnimationInsertionCandidate candidate;
    WorkspaceTimelineGeometry geometry;
    bool isCreating = false;
    double trackHeight = 46;
    double clipHeight = 42;

    // The ghost's frame in lane coordinates (x 0 is time 0).
    QRectF frame() const;
    enum class Label { none, symbol, symbolAndText };
    Label label(const QFont& textFont, const QFont& symbolFont) const;
    void paint(QPainter& painter) const;
};

// The empty background of the camera animation track. Hovering a free stretch shows a ghost clip
// where a new animation would go; a click (a press that moves less than 4 pt) queues one there
// with the default length, a drag queues one over the dragged range; the document revision sent
// is the one read when the press began. An empty track at least 32 pt high says how to add one.
// Takes no pointer input while the model has unsupported animation data or a pending edit. The
// widget covers only the part of the lane on screen: `visibleOffset` is the lane x at its left
// edge (lane x 0 is time 0). Accessibility: one element with an "Add Animation" action at the
// playhead. Main thread only.
class WorkspaceTimelineInsertionLane final : public QWidget {
public:
    static constexpr double kClickTolerance = 4;
    static constexpr double kHintMinimumTrackHeight = 32;

    struct State {
        WorkspaceTimelineGeometry geometry;
        double trackHeight = 46;
        double clipHeight = 42;
        // The lane's full width (at least 1 pt) and the lane x at the widget's left edge.
        double laneWidth = 1;
        double visibleOffset = 0;
    };

    explicit WorkspaceTimelineInsertionLane(WorkspaceTimelineModel& model,
                                            QWidget* parent = nullptr);
    ~WorkspaceTimelineInsertionLane() override;

    void setState(const State& state);
    // Re-reads the model; a new projection or a pending edit drops every proposal.
    void refresh();
    // The time under lane x (clamped into 0 … duration).
    double timeAt(double laneX) const;

    const std::optional<scene::CameraAnimationInsertionCandidate>& hoverCandidate() const {
        return hoverCandidate_;
    }
    const std::optional<scene::CameraAnimationInsertionCandidate>& dragCandidate() const {
        return dragCandidate_;
    }
    bool isCreating() const { return creating_; }
    // The proposal drawn now, if any.
    std::optional<scene::CameraAnimationInsertionCandidate> shownCandidate() const;
    bool showsEmptyHint() const;
    // The accessibility action: adds an animation at the playhead.
    void addAnimationAtPlayhead();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    bool acceptsInput() const;
    double laneX(QPointF widgetPoint) const { return widgetPoint.x() + state_.visibleOffset; }
    std::optional<scene::CameraAnimationInsertionCandidate> candidate(double start, double current,
                                                                      double translation) const;
    void gestureChanged(QPointF point);
    void reset();

    WorkspaceTimelineModel& model_;
    State state_;
    std::optional<scene::CameraAnimationInsertionCandidate> hoverCandidate_;
    std::optional<scene::CameraAnimationInsertionCandidate> dragCandidate_;
    std::optional<double> dragStartTime_;
    std::optional<std::int64_t> dragExpectedRevision_;
    // The press in progress: where it began (lane x, global x).
    std::optional<std::pair<double, double>> press_;
    bool creating_ = false;
    std::int64_t lastProjectionVersion_ = -1;
    bool lastPending_ = false;
};

}  // namespace mirel::timeline
