#pragma once

#include <QWidget>

class QHBoxLayout;

namespace mirel::widgets {
class WorkspaceImmediateHelp;
}

namespace mirel::timeline {

class WorkspaceTimelineModel;
class WorkspaceTimelineTrackPicker;
class WorkspaceTimelineTrackView;
class WorkspaceTimelineTransportView;
class WorkspaceTimelineVideoTrimTrack;

// The timeline panel at the bottom of a workspace window: the transport bar over the tracks, with
// the visible-track picker and the zoom help floating over them. It owns the presentation state
// the transport and the tracks share (which popovers are open, whether the animation track is
// shown). It handles the timeline's keys: the arrows step the playhead a frame (ten with Shift,
// to the start or end with Control), Delete removes the focused clip, Escape closes the popovers,
// leaves the trim track and abandons a drag; a key arriving while an edit saves or a clip is
// dragged is left to others. When another window becomes active or the panel hides, a drag in
// progress is cancelled; when another application becomes active, playback pauses too. Its
// accessibility adjust actions step the playhead by a frame. Main thread only.
class WorkspaceTimelineView final : public QWidget {
    Q_OBJECT
public:
    explicit WorkspaceTimelineView(WorkspaceTimelineModel& model, QWidget* parent = nullptr);
    ~WorkspaceTimelineView() override;

    WorkspaceTimelineModel& model() const { return model_; }
    WorkspaceTimelineTrackView& trackView() const { return *tracks_; }
    WorkspaceTimelineTransportView& transport() const { return *transport_; }
    WorkspaceTimelineTrackPicker& trackPicker() const { return *picker_; }

    void setShowsAnimationTrack(bool shows);
    // The selected device's screen-video trim track (not owned; nullptr for none): its bar joins
    // the tracks and the transport's trim tools and volume act on it.
    void setVideoTrimTrack(WorkspaceTimelineVideoTrimTrack* track);
    bool showsAnimationTrack() const { return showsAnimationTrack_; }
    // Whether the inspector column takes the window's right edge (the transport leaves it room).
    void setShowsInspector(bool shows);
    // The zoom help's text: about how many seconds the tracks show at the current zoom.
    QString zoomHelpText() const;
    bool isZoomHelpPresented() const;

    static constexpr int kTransportHeight = 62;
    // The inspector column's width: the tracks are that much narrower than the panel while the
    // inspector is shown.
    static constexpr int kInspectorColumnWidth = 412;

Q_SIGNALS:
    void showsAnimationTrackChanged(bool shows);
    // Whether the selected device's screen-video trim track is shown.
    void showsVideoTrackChanged(bool shows);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void refresh();
    void closePopovers();
    void refreshTapCatcher();
    // Another application became active: popovers close, playback pauses, gestures end.
    void applicationDidDeactivate();
    void placeOverlays();
    void resizeEvent(QResizeEvent* event) override;

    WorkspaceTimelineModel& model_;
    bool showsAnimationTrack_ = true;
    bool showsInspector_ = false;
    QHBoxLayout* tracksRow_ = nullptr;
    WorkspaceTimelineTransportView* transport_ = nullptr;
    WorkspaceTimelineTrackView* tracks_ = nullptr;
    WorkspaceTimelineTrackPicker* picker_ = nullptr;
    widgets::WorkspaceImmediateHelp* zoomHelp_ = nullptr;
    QWidget* tapCatcher_ = nullptr;
    WorkspaceTimelineVideoTrimTrack* trimTrack_ = nullptr;
    void refreshVideoState();
};

}  // namespace mirel::timeline
