#pragma once

#include <QPointer>
#include <QWidget>
#include <optional>
#include <string>

#include "Mirel/Scene/Camera/SceneCameraAnimationEndpoint.h"
#include "Mirel/Scene/Clips/Camera/SceneCameraAnimationClip.h"

class QLineEdit;

namespace mirel::timeline {

class TimelineAnimatedValue;
class WorkspaceTimelineAudioPresenting;
class WorkspaceTimelineModel;
class WorkspaceTimelineVideoTrimBar;
class WorkspaceTimelineVideoTrimTrack;

// What one layout pass of the tracks shows horizontally: equal when all three fields are equal.
struct WorkspaceTimelineGeometry {
    double duration = 0;
    double pointsPerSecond = 150;
    double viewportWidth = 0;

    friend bool operator==(const WorkspaceTimelineGeometry&,
                           const WorkspaceTimelineGeometry&) = default;
    static constexpr double kLeadingInset = 28;
    // Content x of time t (clamped to the duration).
    double contentX(double time) const;
    // Time at content x, clamped to the duration.
    double time(double contentX) const;
    double contentWidth() const;
    // Seconds between major ruler ticks: 1, 2 or 5 times a power of ten, at least 150 pt apart.
    double majorTickInterval() const;
};

// The scrolling tracks of the timeline panel, custom painted: the time ruler with its grid, the
// project-duration bar with its handle, the camera animation track with its clips and insertion
// lane, the skimmer and the playhead. Drags in the header band scrub, hovering shows the
// skimmer, clips move and resize by dragging their body and edges, an empty spot of the track
// adds a clip (a drag over it chooses its range), a double click renames a clip inline. Every
// change goes through the timeline model. Main thread only.
class WorkspaceTimelineTrackView final : public QWidget {
    Q_OBJECT
public:
    explicit WorkspaceTimelineTrackView(WorkspaceTimelineModel& model, QWidget* parent = nullptr);
    ~WorkspaceTimelineTrackView() override;

    WorkspaceTimelineGeometry geometry() const;
    double scrollOffset() const { return scrollOffset_; }
    // Scrolls to `offset`, clamped to the scrollable range.
    void scrollTo(double offset);
    // Keeps the same instant under the playhead (or the viewport centre) across a zoom change.
    void preserveZoomAnchor(double oldZoom, double newZoom);
    // Scrolls the playhead 44 pt inside the view when it left it.
    void revealPlayheadIfNeeded(double time);
    // Widget x of a time, and the time under a widget x.
    double xForTime(double time) const;
    double timeAtX(double x) const;
    // The clip's rectangle on screen (drag previews applied).
    QRectF clipRect(const std::string& clipID) const;
    QRectF clipRect(const scene::SceneCameraAnimationClip& clip) const;
    // The inline name editor while a clip is being renamed.
    QLineEdit* nameEditor() const { return nameEditor_; }
    void beginRename(const std::string& clipID);
    void abandonInteraction();

    // Whether the camera animation track (and its clips and insertion lane) is shown.
    void setShowsAnimationTrack(bool shows);
    bool showsAnimationTrack() const { return showsAnimationTrack_; }
    // How far the animation track has come in: 1 shown, 0 hidden, eased in between.
    double animationTrackReveal() const;
    // The background audio drawn inside the duration bar (not owned; nullptr for none).
    void setAudio(WorkspaceTimelineAudioPresenting* audio);
    // Whether the duration bar takes the pointer (not while edits are pending, the animation data
    // is unsupported or the trim track is selected).
    bool canEditDuration() const;
    // The screen-video trim track of the selected device (not owned; nullptr for none). Its bar is
    // a child placed under the animation track; whichever of the two the pointer last touched is
    // drawn at full height.
    void setVideoTrimTrack(WorkspaceTimelineVideoTrimTrack* track);
    WorkspaceTimelineVideoTrimBar* videoTrimBar() const { return trimBar_; }
    bool showsVideoTrack() const;

    // Where the bands sit for the tracks shown.
    struct VerticalLayout {
        double rulerHeight = kRulerHeight;
        double durationTop = kDurationBarTop;
        double animationTop = kAnimationTrackTop;
        double animationHeight = kAnimationTrackHeight;
        double videoTop = 0;
        double videoCap = 0;
        double videoHeight = 0;
    };
    VerticalLayout layout() const;

    static constexpr double kRulerHeight = 48;
    static constexpr double kDurationBarTop = 52;
    static constexpr double kDurationBarHeight = 46;
    static constexpr double kAnimationTrackTop = 110;
    static constexpr double kAnimationTrackHeight = 46;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    enum class Gesture { none, scrub, move, resizeStart, resizeEnd, insert, duration };
    struct Hit {
        Gesture gesture = Gesture::none;
        std::string clipID;
    };
    Hit hitTest(QPointF point) const;
    void modelChanged();
    void commitRename();
    double presentedDuration() const;
    double maximumScrollOffset() const;
    bool acceptsInput() const;

    WorkspaceTimelineModel& model_;
    double scrollOffset_ = 0;
    double lastZoom_ = 1;
    double lastTime_ = 0;
    Gesture gesture_ = Gesture::none;
    std::string gestureClipID_;
    QPointF pressPoint_;
    double pressStart_ = 0;
    double pressEnd_ = 0;
    bool dragged_ = false;
    std::optional<double> durationPreview_;
    std::optional<std::pair<double, double>> insertionPreview_;
    QLineEdit* nameEditor_ = nullptr;
    std::string renamingClipID_;
    bool showsAnimationTrack_ = true;
    WorkspaceTimelineAudioPresenting* audio_ = nullptr;
    std::optional<QPointF> hoverPoint_;
    WorkspaceTimelineVideoTrimTrack* trimTrack_ = nullptr;
    WorkspaceTimelineVideoTrimBar* trimBar_ = nullptr;
    bool expandedVideo_ = true;
    // 1 while the video track is expanded, 0 while the animation track is; springs between.
    TimelineAnimatedValue* expansion_ = nullptr;
    TimelineAnimatedValue* reveal_ = nullptr;
    // The duration bar's hover, handle-hover and drag states, eased.
    TimelineAnimatedValue* barHover_ = nullptr;
    TimelineAnimatedValue* handleHover_ = nullptr;
    TimelineAnimatedValue* barDrag_ = nullptr;
    void setExpandedVideo(bool expanded);
    void placeTrimBar();
    double frameRate() const;
};

}  // namespace mirel::timeline
