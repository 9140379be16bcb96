#pragma once

#include <QWidget>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "Mirel/Scene/Clips/Camera/SceneCameraAnimationClip.h"
#include "Mirel/Timeline/Views/Tracks/WorkspaceTimelineGeometry.h"

class QLabel;
class QLineEdit;
class QTimer;

namespace mirel::timeline {

class TimelineAnimatedValue;
class WorkspaceTimelineAudioPresenting;
class WorkspaceTimelineClipView;
class WorkspaceTimelineDurationBar;
class WorkspaceTimelineInsertionLane;
class WorkspaceTimelineModel;
class WorkspaceTimelinePointerOverlay;
class WorkspaceTimelineVideoTrimBar;
class WorkspaceTimelineVideoTrimStatusView;
class WorkspaceTimelineVideoTrimTrack;

// A duration-handle drag in progress: the pointer within the viewport and the direction it last
// moved by more than 0.25 pt (-1, 0 or +1).
struct WorkspaceTimelineDurationDragSession {
    double viewportX = 0;
    int horizontalDirection = 0;
};

// The scrolling tracks of the timeline panel. It lays out, in one horizontally scrolled content,
// the time ruler and grid (drawn here), the project-duration bar, the camera animation track (its
// insertion lane with one clip view per clip over it), the screen-video trim track, and over all
// of them the skimmer and the playhead. A press in the header band scrubs (while an edit is being
// saved the scrub waits for it and then applies, never dropped); hovering shows the
// skimmer and expands whichever of two stacked tracks the pointer is over; a tap on the empty
// background clears the selection. It keeps the scroll state and the viewport rules: the paused
// playhead is kept in view, the instant under the playhead (or the centre) stays put across zoom
// changes, and dragging the duration handle near an edge scrolls. A screen video longer than the
// project widens the content to the video's full length. Every change goes through the timeline
// model. Main thread only.
class WorkspaceTimelineTrackView final : public QWidget {
    Q_OBJECT
public:
    explicit WorkspaceTimelineTrackView(WorkspaceTimelineModel& model, QWidget* parent = nullptr);
    ~WorkspaceTimelineTrackView() override;

    // Duration max(presented duration, video track duration), the zoom's scale, the view's width.
    WorkspaceTimelineGeometry geometry() const;
    // The project duration shown: the previewed one during a duration change, else the document's.
    double presentedDuration() const;
    // The length the selected screen video spans: its whole source once its length is known.
    double videoTrackDuration() const;
    const std::optional<double>& durationPreview() const { return durationPreview_; }
    const std::optional<WorkspaceTimelineDurationDragSession>& durationDragSession() const {
        return durationDragSession_;
    }
    double scrollOffset() const { return scrollOffset_; }
    double maximumScrollOffset() const;
    // Scrolls to `offset`, clamped to the scrollable range.
    void scrollTo(double offset);
    // Keeps the same instant under the playhead (or the viewport centre) across a zoom change.
    void preserveZoomAnchor(double oldZoom, double newZoom);
    // Scrolls the playhead 44 pt inside the view when it left it (not while the user scrolls or
    // drags a trim handle).
    void revealPlayheadIfNeeded(double time);
    // The duration handle's drag: positions within the viewport.
    void updateDurationDrag(double viewportX, double translationX);
    void endDurationDrag(double viewportX);
    // The autoscroll speed (points per second) for the drag session's position and direction.
    double durationDragAutoscrollVelocity() const;
    // One 16 ms autoscroll tick (the view runs them while a session exists).
    void autoscrollDurationDrag();
    // Widget x of a time, and the time under a widget x.
    double xForTime(double time) const;
    double timeAtX(double x) const;
    // The clip's body on screen (drag previews applied).
    QRectF clipRect(const std::string& clipID) const;
    WorkspaceTimelineClipView* clipView(const std::string& clipID) const;
    WorkspaceTimelineInsertionLane& insertionLane() const { return *lane_; }
    WorkspaceTimelineDurationBar& durationBar() const { return *durationBar_; }
    // The inline name editor of the clip being renamed, if any.
    QLineEdit* nameEditor() const;
    void beginRename(const std::string& clipID);
    // Abandons every gesture in progress (the panel's interaction cancellation).
    void abandonInteraction();
    // The user is scrolling the tracks (a playhead reveal then waits).
    bool isUserScrolling() const { return userScrolling_; }

    // Whether the camera animation track (and its clips and insertion lane) is shown.
    void setShowsAnimationTrack(bool shows);
    bool showsAnimationTrack() const { return showsAnimationTrack_; }
    // How far the animation track has come in: 1 shown, 0 hidden, eased in between. The track
    // slides in from the bottom edge and fades in by the same amount.
    double animationTrackReveal() const;
    // The background audio drawn inside the duration bar (not owned; nullptr for none).
    void setAudio(WorkspaceTimelineAudioPresenting* audio);
    // Whether the duration bar takes the pointer (not while edits are pending, the animation data
    // is unsupported or the trim track is selected).
    bool canEditDuration() const;
    // The screen-video trim track of the selected device (not owned; nullptr for none).
    void setVideoTrimTrack(WorkspaceTimelineVideoTrimTrack* track);
    WorkspaceTimelineVideoTrimBar* videoTrimBar() const { return trimBar_; }
    // Shown in the video track while the video's length is being read or could not be read.
    WorkspaceTimelineVideoTrimStatusView* videoTrimStatusView() const { return trimStatus_; }
    bool showsVideoTrack() const;
    // Which of the two stacked tracks is drawn at full height when both are shown.
    bool isVideoTrackExpanded() const { return expandedVideo_; }

    // Where the bands sit for the tracks shown.
    struct VerticalLayout {
        double rulerHeight = kRulerHeight;
        double durationTop = kDurationBarTop;
        double animationTop = kAnimationTrackTop;
        double animationHeight = kAnimationTrackHeight;
        double videoTop = 0;
        double videoCap = 0;
        double videoHeight = 0;
        double scrubBandHeight = 110;
    };
    VerticalLayout layout() const;

    static constexpr double kRulerHeight = 48;
    static constexpr double kDurationBarTop = 52;
    static constexpr double kDurationBarHeight = 46;
    static constexpr double kAnimationTrackTop = 110;
    static constexpr double kAnimationTrackHeight = 46;
    static constexpr double kEndpointHitWidth = 28;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void modelChanged();
    // Whether anything but the current time changed since the last layout.
    bool presentationChanged() const;
    // Follows the current time: the pointers, their accessibility elements, the description.
    void presentTime();
    void relayout();
    // Puts the clips, then the pointers and their elements, over the other tracks.
    void restack();
    void placeClips(const VerticalLayout& l, double trackOffset, double opacity);
    void placeTrimBar(const VerticalLayout& l);
    void pointerMoved(QPointF point);
    void updateExpandedTrack(double y);
    void setExpandedVideo(bool expanded);
    void clearSkimmer();
    void deselectVideoTrimTrack();
    bool acceptsScrub() const;
    // Scrubs to `time` now, or once the edit being saved is saved; nothing during a clip drag.
    void requestScrub(double time);
    void previewDuration(double viewportX);
    double scrollDuration() const;
    void refreshAccessibility();
    // Puts the playhead's and the skimmer's accessibility elements over their lines.
    void placePointerElements();
    void watch(QWidget* child);

    // What the ruler and the grid were last drawn from.
    struct PaintedBackground {
        double duration = 0;
        double pointsPerSecond = 0;
        double scrollOffset = 0;
        int width = 0;
        int height = 0;
        double rulerHeight = 0;
        double durationTop = 0;
        bool operator==(const PaintedBackground&) const = default;
    };

    WorkspaceTimelineModel& model_;
    // The timeline's and the video track's presentation versions at the last layout.
    std::pair<std::int64_t, std::int64_t> laidOutVersion_{-1, -1};
    std::optional<PaintedBackground> paintedBackground_;
    double scrollOffset_ = 0;
    double lastZoom_ = 1;
    double lastTime_ = 0;
    double lastCanvasDuration_ = 0;
    bool lastPending_ = false;
    bool userScrolling_ = false;
    std::optional<double> durationPreview_;
    std::optional<WorkspaceTimelineDurationDragSession> durationDragSession_;
    QTimer* autoscroll_ = nullptr;
    // Gesture-scoped: a scrub in the header band, and any press that moved 1 pt or more.
    bool scrubbing_ = false;
    // The press or drag of the header band has reached a time inside the project.
    bool scrubStarted_ = false;
    // A scrub asked for while an edit was being saved: applied as soon as the edit is saved.
    std::optional<double> queuedScrubTime_;
    bool directManipulating_ = false;
    std::optional<QPointF> manipulationPress_;
    // A press on the background that may end as a tap.
    std::optional<QPointF> backgroundPress_;
    bool showsAnimationTrack_ = true;
    WorkspaceTimelineAudioPresenting* audio_ = nullptr;
    WorkspaceTimelineVideoTrimTrack* trimTrack_ = nullptr;
    WorkspaceTimelineVideoTrimBar* trimBar_ = nullptr;
    WorkspaceTimelineVideoTrimStatusView* trimStatus_ = nullptr;
    bool expandedVideo_ = true;
    // 1 while the video track is expanded, 0 while the animation track is; springs between.
    TimelineAnimatedValue* expansion_ = nullptr;
    TimelineAnimatedValue* reveal_ = nullptr;
    WorkspaceTimelineDurationBar* durationBar_ = nullptr;
    WorkspaceTimelineInsertionLane* lane_ = nullptr;
    QLabel* unsupportedHint_ = nullptr;
    std::map<std::string, WorkspaceTimelineClipView*> clipViews_;
    WorkspaceTimelinePointerOverlay* pointers_ = nullptr;
    QWidget* playheadElement_ = nullptr;
    QWidget* skimmerElement_ = nullptr;
};

}  // namespace mirel::timeline
