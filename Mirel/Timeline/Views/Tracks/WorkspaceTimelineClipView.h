#pragma once

#include <QWidget>
#include <optional>

#include "Mirel/Scene/Camera/SceneCameraAnimationEndpoint.h"
#include "Mirel/Scene/Clips/Camera/SceneCameraAnimationClip.h"
#include "Mirel/Timeline/Model/WorkspaceTimelineTypes.h"
#include "Mirel/Timeline/Views/Tracks/WorkspaceTimelineGeometry.h"

class QMenu;

namespace mirel::timeline {

class TimelineAnimatedValue;
class WorkspaceTimelineClipNameEditor;
class WorkspaceTimelineModel;

// Where a clip's parts stand for a visual width w (seconds × points per second) and an endpoint
// hit width: a clip under 28 pt is compact, its grab area two hit widths wide and tiled by its two
// endpoint handles; a wider clip has a handle centred on each edge of its body.
struct WorkspaceTimelineClipLayout {
    static constexpr double kCompactWidth = 28;
    double visualWidth = 0;
    bool isCompact = false;
    double interactionWidth = 0;
    double bodyWidth = 0;
    double sideInset = 0;
    double startEndpointOffset = 0;
    double endEndpointOffset = 0;

    static WorkspaceTimelineClipLayout make(double visualWidth, double endpointHitWidth);
};

// What a clip shows inside its body, by its width: 144 pt and more the name and the duration, from
// 52 pt the duration alone, below that nothing.
enum class WorkspaceTimelineClipDetailsContent { none, duration, nameAndDuration };
WorkspaceTimelineClipDetailsContent workspaceTimelineClipDetailsContent(double width);

// One camera animation clip on the animation track: its body (the shared clip surface), its name
// and duration, a grab area that moves it and two endpoint handles that resize it, and the clip's
// context menu. A click selects the clip or an endpoint; a drag of 4 pt or more previews a move or
// a resize through the model and commits at release when the model still holds that drag; a double
// click on a clip at least 144 pt wide renames it in place. Hover and drag state come from input
// events; painting only reads them. Takes no pointer input while the model has unsupported
// animation data or a pending edit. The widget reaches kShadowRoom above and below the clip for
// the body's drop shadow; the pointer there neither hovers nor grabs the clip. Main thread only.
class WorkspaceTimelineClipView final : public QWidget {
public:
    static constexpr double kDragThreshold = 4;
    static constexpr double kRenameMinimumWidth = 144;
    // Room above and below the body for its shadow (blur reach plus offset).
    static constexpr double kShadowRoom = 6;

    WorkspaceTimelineClipView(WorkspaceTimelineModel& model, QWidget* parent = nullptr);
    ~WorkspaceTimelineClipView() override;

    // The state the track view gives: the stored clip, the timeline geometry, the body height and
    // the hit width of each endpoint handle; and where the stored start lies (in the parent; the
    // body's top).
    void setState(const scene::SceneCameraAnimationClip& clip,
                  const WorkspaceTimelineGeometry& geometry, double clipHeight,
                  double endpointHitWidth, QPointF storedStartOrigin);
    // Re-reads the model's preview, focus and selection.
    void refresh();

    const scene::SceneCameraAnimationClip& clip() const { return clip_; }
    WorkspaceTimelineClipLayout layout() const;
    // The clip's range, the model's drag preview of it applied.
    std::pair<double, double> previewRange() const;
    double fillOpacity() const;
    // What is drawn now: the fill opacity and the endpoint markers' opacity, and how far the body
    // has passed from its last hover, selection and drag look to the present one (1 when done).
    // Each follows its target over 0.1 s, ease-out, at once under reduced motion.
    double presentedFillOpacity() const;
    double presentedMarkerOpacity() const;
    double surfaceTransitionProgress() const;
    bool isBodyHovered() const { return bodyHovered_; }
    std::optional<scene::SceneCameraAnimationEndpoint> hoveredEndpoint() const {
        return hoveredEndpoint_;
    }
    std::optional<WorkspaceTimelineClipDragKind> activeDragKind() const { return activeDrag_; }
    bool isRenaming() const;
    WorkspaceTimelineClipNameEditor* nameEditor() const { return editor_; }
    // Opens the name editor (a clip at least 144 pt wide with its details shown).
    bool beginRenaming();
    // The clip's context menu, built on first use.
    QMenu* contextMenu();
    // Abandons a gesture in progress without committing it.
    void cancelGesture();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    enum class Target { body, startHandle, endHandle };
    // The body's look: hovered, selected, dragged.
    struct SurfaceLook {
        bool hovered = false;
        bool selected = false;
        bool dragging = false;
        friend bool operator==(const SurfaceLook&, const SurfaceLook&) = default;
    };
    SurfaceLook surfaceLook() const;
    Target targetAt(double x) const;
    // Whether a widget point lies in the clip's band (not in the shadow's room).
    bool inClipBand(QPointF point) const;
    bool acceptsInput() const;
    void setHover(QPointF point);
    void preview(double translation) const;
    void place();
    void refreshAnimatedState();
    void refreshAccessibility();
    double markerOpacity() const;

    WorkspaceTimelineModel& model_;
    scene::SceneCameraAnimationClip clip_;
    WorkspaceTimelineGeometry geometry_;
    double clipHeight_ = 42;
    double hitWidth_ = 28;
    QPointF origin_;
    bool bodyHovered_ = false;
    std::optional<scene::SceneCameraAnimationEndpoint> hoveredEndpoint_;
    std::optional<WorkspaceTimelineClipDragKind> activeDrag_;
    // The press in progress: what it pressed and where (global x, so the moving view does not
    // shift the translation).
    std::optional<Target> pressed_;
    QPointF pressGlobal_;
    WorkspaceTimelineClipNameEditor* editor_ = nullptr;
    QMenu* menu_ = nullptr;
    TimelineAnimatedValue* fill_ = nullptr;
    TimelineAnimatedValue* markers_ = nullptr;
    // The look the body cross-fades from, towards `look_`.
    SurfaceLook look_;
    SurfaceLook previousLook_;
    TimelineAnimatedValue* lookChange_ = nullptr;
    // The start and end handles as assistive technologies see them.
    QWidget* startElement_ = nullptr;
    QWidget* endElement_ = nullptr;
};

}  // namespace mirel::timeline
