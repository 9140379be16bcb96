#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "Mirel/Scene/Devices/SceneVideoTrimRange.h"
#include "Mirel/Timeline/Model/WorkspaceTimelineVideoTrimTrack.h"

class QPainter;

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

// Which phase a direct manipulation of the trim bar is in: a handle being dragged, or the
// released range settling (the selection springing back to the rail's left edge).
enum class WorkspaceTimelineVideoTrimInteractionPhase { dragging, settling };

// One direct manipulation: the handle, the trim when it began, the provisional trim shown now and
// how far the selection's left edge is shown displaced to the right on the timeline (non-zero
// only while the in-point moves).
struct WorkspaceTimelineVideoTrimInteraction {
    WorkspaceTimelineVideoTrimInteractionPhase phase =
        WorkspaceTimelineVideoTrimInteractionPhase::dragging;
    WorkspaceTimelineVideoTrimHandle handle = WorkspaceTimelineVideoTrimHandle::sourceStart;
    scene::SceneVideoTrimRange origin;
    scene::SceneVideoTrimRange trim;
    double timelineStartSeconds = 0;

    friend bool operator==(const WorkspaceTimelineVideoTrimInteraction&,
                           const WorkspaceTimelineVideoTrimInteraction&) = default;
};

class TimelineAnimatedValue;

// The screen-video trim bar: the whole source as a rail, the kept range as a lit selection drawn
// from the rail's left edge with the waveform of the video's own sound and its length, and a
// handle capsule inside each boundary that fades in while the selection or a handle is hovered or
// dragged. Dragging a handle reports the provisional range (unsnapped) and, on release, the
// snapped one; while the in-point moves the selection follows the pointer and, once released,
// springs back to the left edge (at once under reduced motion). The arrow keys step the focused
// handle one frame (ten with Shift); a tap on the selection selects the track and scrubs to the
// tapped time; Escape or losing the window cancels. The widget may cover only a part of the rail
// (the part on screen), so a source of any length keeps the ruler's scale. Main thread only.
class WorkspaceTimelineVideoTrimBar final : public QWidget {
    Q_OBJECT
public:
    using Interaction = WorkspaceTimelineVideoTrimInteraction;
    using Phase = WorkspaceTimelineVideoTrimInteractionPhase;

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
    ~WorkspaceTimelineVideoTrimBar() override;

    void setState(double sourceDuration, const scene::SceneVideoTrimRange& trim, double frameRate,
                  bool canEdit, bool isSelected);
    // The waveform of the video's own sound (empty for none) and its volume.
    void setAudio(std::vector<double> samples, double volume);
    // The part of the rail this widget covers: the rail's whole width and the rail x at the
    // widget's left edge. Without it the widget is the whole rail.
    void setRail(double railWidth, double visibleOffset);
    double railWidth() const;
    double visibleOffset() const { return visibleOffset_; }
    const std::vector<double>& audioWaveformSamples() const { return samples_; }

    // The trim shown: the interaction's while one runs, else the host's.
    const scene::SceneVideoTrimRange& shownTrim() const;
    const std::optional<Interaction>& interaction() const { return interaction_; }
    // The displacement of the selection's left edge drawn now, in seconds (it springs back to 0
    // after an in-point drag).
    double displayedTimelineOffset() const;
    // The selection's rectangle on the rail, as drawn now (the widget's left edge is at
    // `visibleOffset()`).
    QRectF selectionRect() const;
    // How visible the handle capsules are now (0 hidden, 1 shown; they fade over 0.1 s).
    double handleOpacity() const;
    bool presentsTrimHandles() const;
    std::optional<WorkspaceTimelineVideoTrimHandle> focusedHandle() const { return focused_; }
    // Abandons any interaction and reports onCancel (also with nothing in progress); with
    // `clearsHover` the hover and focus state go too.
    void cancelInteraction(bool clearsHover = true);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The element standing for `part`, which holds the keyboard focus while the part has it.
    QWidget* partElement(WorkspaceTimelineVideoTrimHandle part) const;
    void focusPart(WorkspaceTimelineVideoTrimHandle part);
    double xForSeconds(double seconds) const;
    // The rail x of a widget x.
    double railX(double widgetX) const { return widgetX + visibleOffset_; }
    void paintLabel(QPainter& painter, const QRectF& selection, double length) const;
    double startX() const;
    double endX() const;
    double proposal(double pointerX) const;
    void adjust(WorkspaceTimelineVideoTrimHandle handle, double delta);
    void settle(const scene::SceneVideoTrimRange& range);
    void dropInteraction();
    void refreshHoverState();
    void refreshHandleVisibility();
    // Places and names the selection and the two handles for assistive technologies.
    void refreshAccessibleElements();

    Callbacks callbacks_;
    double duration_ = 0.000001;
    double frameRate_ = 30;
    bool canEdit_ = false;
    bool selected_ = false;
    scene::SceneVideoTrimRange trim_;
    std::vector<double> samples_;
    double volume_ = 1;
    // 0: the widget's own width.
    double railWidth_ = 0;
    double visibleOffset_ = 0;
    std::optional<Interaction> interaction_;
    std::optional<WorkspaceTimelineVideoTrimHandle> focused_;
    std::optional<WorkspaceTimelineVideoTrimHandle> hovered_;
    bool railHovering_ = false;
    bool selectionHovering_ = false;
    // Rail positions of the last hover and of the press.
    std::optional<double> lastHoverX_;
    double pressX_ = 0;
    bool pressed_ = false;
    bool moved_ = false;
    // The selection's displacement in seconds: follows the in-point during a drag and springs
    // back to 0 when it settles.
    TimelineAnimatedValue* offset_ = nullptr;
    bool springing_ = false;
    TimelineAnimatedValue* handleLevel_ = nullptr;
    QWidget* selectionElement_ = nullptr;
    QWidget* startElement_ = nullptr;
    QWidget* endElement_ = nullptr;
};

}  // namespace mirel::timeline
