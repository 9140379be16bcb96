#pragma once

#include <QWidget>

class QLabel;
class QToolButton;

namespace mirel::timeline {

class WorkspaceTimelineModel;
class WorkspaceTimelineTrackView;

// The timeline panel at the bottom of a workspace window: the transport bar (play and pause, the
// playhead and duration read-out, zoom) over the tracks. It handles the timeline's keys: the
// arrows step the playhead a frame (ten with Shift, to the start or end with Control), Delete
// removes the focused clip, Escape abandons a drag; a key arriving while an edit saves or a clip
// is dragged is left to others. When another window becomes active or the panel hides, a drag
// in progress is cancelled. Main thread only.
class WorkspaceTimelineView final : public QWidget {
    Q_OBJECT
public:
    explicit WorkspaceTimelineView(WorkspaceTimelineModel& model, QWidget* parent = nullptr);
    ~WorkspaceTimelineView() override;

    WorkspaceTimelineTrackView& trackView() const { return *tracks_; }
    QToolButton& playButton() const { return *play_; }
    QLabel& timecodeLabel() const { return *timecode_; }

    static constexpr int kTransportHeight = 62;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void refresh();

    WorkspaceTimelineModel& model_;
    QToolButton* play_ = nullptr;
    QLabel* timecode_ = nullptr;
    QToolButton* zoomOut_ = nullptr;
    QLabel* zoomLabel_ = nullptr;
    QToolButton* zoomIn_ = nullptr;
    WorkspaceTimelineTrackView* tracks_ = nullptr;
};

}  // namespace mirel::timeline
