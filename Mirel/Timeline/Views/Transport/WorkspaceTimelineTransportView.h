#pragma once

#include <QWidget>
#include <cstdint>

#include "Mirel/Timeline/Model/WorkspaceTimelineTypes.h"

class QLabel;
class QSlider;
class QToolButton;

namespace mirel::widgets {
class SwitchToggle;
class WorkspaceImmediateHelp;
}  // namespace mirel::widgets

namespace mirel::timeline {

class TimelineAnimatedValue;
class TimelinePlaybackButton;
class TimelineTransportIconButton;
class WorkspaceTimelineModel;
class WorkspaceTimelineMotionPresetButton;
class WorkspaceTimelineVideoOriginalAudioControl;

// The width class of the transport bar, and the presentation of its visible-timelines menu.
enum class WorkspaceTimelineTransportDensity { regular, compact, minimal };

// What the transport shows of the selected device's screen video.
struct WorkspaceTimelineTransportVideoState {
    bool showsTrimTrack = false;
    bool isTrimTrackSelected = false;
    WorkspaceTimelineVideoTrimActionAvailability availability;
    bool showsOriginalAudio = false;
    double originalAudioVolume = 1;
    bool canEditOriginalAudio = false;
    friend bool operator==(const WorkspaceTimelineTransportVideoState&,
                           const WorkspaceTimelineTransportVideoState&) = default;
};

// The strip across the top of the timeline panel: the timeline tools (the visible-timelines menu,
// the motion preset button, the switch that lets camera edits update the selected keyframe) or,
// while the screen-video trim track is selected, the trim tools; first frame, play or pause, last
// frame; the zoom read-out (which resets the zoom) and the zoom slider. The bar adapts its
// controls to its width. The presentation flags of the track picker, the zoom help and the preset
// browser are the owner's; the bar reports changes through signals. Main thread only.
class WorkspaceTimelineTransportView final : public QWidget {
    Q_OBJECT
public:
    explicit WorkspaceTimelineTransportView(WorkspaceTimelineModel& model,
                                            QWidget* parent = nullptr);
    ~WorkspaceTimelineTransportView() override;

    // The width the bar lays its controls out in: less the inspector's 412 pt while it is shown.
    static double availableWidth(double barWidth, bool showsInspector);
    static WorkspaceTimelineTransportDensity density(double barWidth, bool showsInspector);
    WorkspaceTimelineTransportDensity density() const;
    static int visibleTimelineCount(bool showsAnimationTrack, bool showsTrimTrack);

    void setShowsAnimationTrack(bool shows);
    bool showsAnimationTrack() const { return showsAnimationTrack_; }
    void setVideoState(const WorkspaceTimelineTransportVideoState& state);
    const WorkspaceTimelineTransportVideoState& videoState() const { return video_; }
    void setShowsInspector(bool shows);
    void setTrackPickerPresented(bool presented);
    bool isTrackPickerPresented() const { return trackPickerPresented_; }
    bool isZoomHelpPresented() const { return zoomHelpPresented_; }

    WorkspaceTimelineMotionPresetButton& motionPresetButton() const { return *presets_; }
    TimelinePlaybackButton& playButton() const { return *play_; }
    TimelineTransportIconButton& firstFrameButton() const { return *firstFrame_; }
    TimelineTransportIconButton& lastFrameButton() const { return *lastFrame_; }
    QToolButton& visibleTracksMenu() const { return *tracksMenu_; }
    QToolButton& zoomReadout() const { return *zoomReadout_; }
    QSlider& zoomSlider() const { return *zoomSlider_; }
    widgets::SwitchToggle& autoUpdateSwitch() const { return *autoUpdate_; }
    WorkspaceTimelineVideoOriginalAudioControl& originalAudioControl() const { return *audio_; }
    TimelineTransportIconButton& restoreButton() const { return *restore_; }
    QWidget& trimTools() const { return *trimTools_; }
    QWidget& timelineTools() const { return *timelineTools_; }

    static constexpr int kHeight = 62;

    // One size of the timeline tools: the spacing, the visible-timelines menu's density and
    // whether the motion preset button shows its title.
    struct LeadingVariant {
        int spacing = 12;
        WorkspaceTimelineTransportDensity tracksDensity =
            WorkspaceTimelineTransportDensity::regular;
        bool fullMotionPreset = true;
        friend bool operator==(const LeadingVariant&, const LeadingVariant&) = default;
    };
    // The first of the five sizes, widest first, whose ideal width fits `leadingWidth`.
    static LeadingVariant leadingVariant(double leadingWidth, int autoUpdateWidth);
    // The trim tools: with the title, with the symbol only, or the action row alone.
    enum class TrimVariant { label, symbol, row };
    static TrimVariant trimVariant(double leadingWidth, int labelWidth, int rowWidth);
    WorkspaceTimelineTransportDensity tracksMenuDensity() const { return tracksDensity_; }
    TrimVariant shownTrimVariant() const { return trimVariant_; }

Q_SIGNALS:
    void showsAnimationTrackRequested(bool shows);
    void trackPickerPresentedChanged(bool presented);
    void zoomHelpPresentedChanged(bool presented);
    void discardBeforePlayheadRequested();
    void discardAfterPlayheadRequested();
    void restoreFullVideoRequested();
    void originalAudioPreviewed(double volume);
    void originalAudioCommitted(double volume);

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    // The first- and last-frame buttons, which depend on the current time.
    void refreshFrameButtons();
    void relayout();
    void settleLayout(bool trimSelected, int sideMinimumWidth);
    void placeRegionsInOrder();
    void setZoomHelpPresented(bool presented);
    QString visibleTrackCountLabel() const;

    WorkspaceTimelineModel& model_;
    // The timeline's presentation version at the last full refresh.
    std::int64_t refreshedVersion_ = -1;
    bool showsAnimationTrack_ = true;
    WorkspaceTimelineTransportVideoState video_;
    bool showsInspector_ = false;
    bool trackPickerPresented_ = false;
    bool zoomHelpPresented_ = false;
    bool zoomHovering_ = false;
    bool zoomEditing_ = false;

    QWidget* leading_ = nullptr;
    QWidget* trailing_ = nullptr;
    QWidget* timelineTools_ = nullptr;
    QToolButton* tracksMenu_ = nullptr;
    WorkspaceTimelineMotionPresetButton* presets_ = nullptr;
    widgets::SwitchToggle* autoUpdate_ = nullptr;
    QWidget* trimTools_ = nullptr;
    QLabel* trimTitle_ = nullptr;
    QWidget* trimLabel_ = nullptr;
    QLabel* trimSymbol_ = nullptr;
    QWidget* trimRow_ = nullptr;
    QWidget* trimSeparator_ = nullptr;
    TimelineAnimatedValue* chevronTurn_ = nullptr;
    WorkspaceTimelineTransportDensity tracksDensity_ = WorkspaceTimelineTransportDensity::regular;
    TrimVariant trimVariant_ = TrimVariant::label;
    TimelineTransportIconButton* discardBefore_ = nullptr;
    TimelineTransportIconButton* discardAfter_ = nullptr;
    TimelineTransportIconButton* restore_ = nullptr;
    WorkspaceTimelineVideoOriginalAudioControl* audio_ = nullptr;
    QWidget* playback_ = nullptr;
    QWidget* zoom_ = nullptr;
    TimelineTransportIconButton* firstFrame_ = nullptr;
    TimelinePlaybackButton* play_ = nullptr;
    TimelineTransportIconButton* lastFrame_ = nullptr;
    QToolButton* zoomReadout_ = nullptr;
    QSlider* zoomSlider_ = nullptr;
    widgets::WorkspaceImmediateHelp* tracksHelp_ = nullptr;
    widgets::WorkspaceImmediateHelp* autoUpdateHelp_ = nullptr;
};

}  // namespace mirel::timeline
