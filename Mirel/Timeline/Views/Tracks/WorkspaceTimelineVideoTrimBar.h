#pragma once

#include <QWidget>
#include <functional>
#include <optional>

#include "Mirel/Scene/Devices/SceneVideoTrimRange.h"
#include "Mirel/Timeline/Model/WorkspaceTimelineVideoTrimTrack.h"

namespace mirel::timeline {

// The geometry and snapping rules of the trim bar's rail, a source of D seconds drawn w pt wide.
namespace WorkspaceTimelineVideoTrimRail {
inline constexpr double kHitWidth = 28;
// The centre of a boundary's handle: kept 14 pt inside the rail (its middle when narrower).
double handleCentre(double boundaryX, double railWidth);
// The handle within 14 pt of x whose boundary is nearest (the in-point on a tie), if any.
std::optional<WorkspaceTimelineVideoTrimHandle> nearestHandle(double x, double startX, double endX,
                                                              double railWidth);
// The frames per second used for snapping and stepping: the frame rate within 1 … 240, 30 when
// not finite.
double stepRate(double frameRate);
// Clamped into [0, D]; 0 and D unchanged; otherwise on the frame grid and then on the 1/600 s
// grid, halves away from zero.
double snappedTime(double time, double sourceDuration, double frameRate);
// The range after moving `handle` of `origin` to `proposal` (already clamped), keeping at least
// 1/600 s between the two boundaries.
scene::SceneVideoTrimRange moved(const scene::SceneVideoTrimRange& origin,
                                 WorkspaceTimelineVideoTrimHandle handle, double proposal,
                                 double sourceDuration);
}  // namespace WorkspaceTimelineVideoTrimRail

// The screen-video trim bar: the whole source as a rail, the kept range as a lit selection with
// its length, and a handle at each boundary. Dragging a handle reports the provisional range
// (unsnapped) and, on release, the snapped one; the arrow keys step the focused handle one frame
// (ten with Shift); a tap on the selection selects the track and scrubs to the tapped time;
// Escape or losing the window cancels. Main thread only.
class WorkspaceTimelineVideoTrimBar final : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void()> onSelect;
        std::function<void(double)> onScrubRequested;
        std::function<void(const scene::SceneVideoTrimRange&, WorkspaceTimelineVideoTrimHandle)>
            onChanged;
        std::function<void(const scene::SceneVideoTrimRange&, WorkspaceTimelineVideoTrimHandle)>
            onEnded;
        std::function<void()> onCancel;
    };

    explicit WorkspaceTimelineVideoTrimBar(Callbacks callbacks, QWidget* parent = nullptr);

    void setState(double sourceDuration, const scene::SceneVideoTrimRange& trim, double frameRate,
                  bool canEdit, bool isSelected);
    const scene::SceneVideoTrimRange& shownTrim() const { return shown_; }
    std::optional<WorkspaceTimelineVideoTrimHandle> focusedHandle() const { return focused_; }
    void cancelInteraction();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    double xFor(double sourceTime) const;
    void adjust(WorkspaceTimelineVideoTrimHandle handle, double delta);

    Callbacks callbacks_;
    double duration_ = 0;
    double frameRate_ = 30;
    bool canEdit_ = false;
    bool selected_ = false;
    scene::SceneVideoTrimRange trim_;
    scene::SceneVideoTrimRange shown_;
    std::optional<WorkspaceTimelineVideoTrimHandle> dragging_;
    std::optional<WorkspaceTimelineVideoTrimHandle> focused_;
    std::optional<WorkspaceTimelineVideoTrimHandle> hovered_;
    scene::SceneVideoTrimRange origin_;
    double pressX_ = 0;
    bool pressed_ = false;
    bool moved_ = false;
};

}  // namespace mirel::timeline
