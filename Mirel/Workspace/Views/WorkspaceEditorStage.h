#pragma once

#include <QPointer>
#include <QWidget>
#include <cstddef>
#include <cstdint>

#include "Mirel/Workspace/Views/WorkspaceInspectorDestination.h"

class QVariantAnimation;

namespace mirel::workspace {

class WorkspaceInspectorHost;
class WorkspaceStageLoadingOverlay;
class WorkspaceInspectorSectionRegistry;

// The sizes of the editor stage, from the height offered to it.
struct WorkspaceEditorStageMetrics {
    static constexpr double kInspectorColumnWidth = 412;
    static constexpr double kTallTimelineHeight = 242;
    static constexpr double kShortTimelineHeight = 176;
    // How far the inspector column reaches down into the top of a shown timeline.
    static constexpr double kInspectorTimelineOverlap = 62.5;

    static double timelineRegionHeight(bool tallTimeline);
    // `timelineProgress` is 1 with the timeline shown, 0 hidden, in between while it moves.
    static double inspectorColumnHeight(double stageHeight, bool tallTimeline,
                                        double timelineProgress = 1);
};

// The editor area of a workspace window: the canvas column, the timeline beneath it while
// shown, and the inspector column at the trailing edge, 412 wide, reaching into the top of the
// timeline. The canvas column stops where the inspector begins (its spacer), so nothing covers
// the canvas card. The canvas, the timeline and the loading indicator are plugged in by
// their owners; the inspector column is the inspector host, which shows the sections registered
// for each destination. Showing and hiding animate (the timeline over 0.48 s, the inspector over
// 0.16 s) unless the desktop asks for reduced motion; a hidden inspector keeps its state, takes
// no input and is out of the accessibility tree.
class WorkspaceEditorStage final : public QWidget {
    Q_OBJECT
public:
    explicit WorkspaceEditorStage(WorkspaceInspectorSectionRegistry& sections,
                                  QWidget* parent = nullptr);
    ~WorkspaceEditorStage() override;

    // The stage takes ownership of the plugged-in widgets; null removes (and deletes) the current
    // one.
    void setCanvas(QWidget* canvas);
    void setTimeline(QWidget* timeline);
    void setLoadingIndicator(QWidget* indicator);
    QWidget* canvas() const { return canvas_; }
    QWidget* timeline() const { return timeline_; }

    void setShowsInspector(bool shows);
    void setShowsEditorTimeline(bool shows);
    void setSelectedInspector(WorkspaceInspectorDestination destination);
    bool showsInspector() const { return showsInspector_; }
    bool showsEditorTimeline() const { return showsEditorTimeline_; }

    // Whether the timeline shows its animation track (the timeline toggles it) and whether the
    // selected device shows a screen video: either makes the timeline tall.
    void setShowsAnimationTrack(bool shows);
    bool showsAnimationTrack() const { return showsAnimationTrack_; }
    void setShowsScreenVideoTrack(bool shows);
    bool isTimelineTall() const { return showsAnimationTrack_ || showsScreenVideoTrack_; }

    // The overlay over the whole stage while the project's initial resources load.
    void setPreparingInitialResources(bool preparing);
    bool isPreparingInitialResources() const { return preparingInitialResources_; }

    WorkspaceInspectorHost& inspectorHost() const { return *inspectorHost_; }
    // Where the parts are now (for the views that draw over them).
    QRect canvasGeometry() const;
    QRect timelineGeometry() const;
    QRect inspectorGeometry() const;

Q_SIGNALS:
    void inspectorSelected(WorkspaceInspectorDestination destination);
    void showsAnimationTrackChanged(bool shows);
    // The timeline was hidden: an unfinished clip drag and the skimmer are abandoned.
    void editorTimelineHidden();
    // The stage is going away (its window closes): playback stops.
    void disappeared();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void animate(QVariantAnimation* animation, double target, int milliseconds);
    void paintBeneathOverlayThenFade(std::uint64_t transition, std::size_t part);
    void fadeLoadingOverlay(double opacity);
    void layoutParts();

    QPointer<QWidget> canvas_;
    QPointer<QWidget> timeline_;
    QWidget* canvasArea_ = nullptr;
    QWidget* timelineRegion_ = nullptr;
    WorkspaceInspectorHost* inspectorHost_ = nullptr;
    WorkspaceStageLoadingOverlay* loadingOverlay_ = nullptr;
    QPointer<QWidget> loadingIndicator_;
    QVariantAnimation* timelineAnimation_ = nullptr;
    QVariantAnimation* inspectorAnimation_ = nullptr;
    QVariantAnimation* loadingAnimation_ = nullptr;
    double timelineProgress_ = 1;
    double inspectorProgress_ = 1;
    double loadingOpacity_ = 0;
    bool showsInspector_ = true;
    bool showsEditorTimeline_ = true;
    bool showsAnimationTrack_ = true;
    bool showsScreenVideoTrack_ = false;
    bool preparingInitialResources_ = false;
    // Counts the overlay's changes, so that a fade prepared over several turns is dropped by
    // a later change.
    std::uint64_t loadingTransition_ = 0;
};

}  // namespace mirel::workspace
