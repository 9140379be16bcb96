#pragma once

#include <QAbstractButton>
#include <QWidget>
#include <functional>
#include <string>

class QLabel;

namespace mirel::widgets {
class WorkspaceImmediateHelp;
class WorkspaceSliderControl;
}  // namespace mirel::widgets

namespace mirel::timeline {

class TimelineAnimatedValue;
class WorkspaceTimelineModel;

// The round play or pause button of the transport. Enabled while playing; otherwise unless the
// animation data is unsupported, a clip is dragged or the canvas has no duration.
class TimelinePlaybackButton final : public QAbstractButton {
    Q_OBJECT
public:
    explicit TimelinePlaybackButton(WorkspaceTimelineModel& model, QWidget* parent = nullptr);
    bool presentsAsEnabled() const;
    void refresh();
    // How far the button shows the playing state (the pause symbol): 0 stopped, 1 playing.
    qreal playingProgress() const;
    QSize sizeHint() const override { return {42, 42}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    WorkspaceTimelineModel& model_;
    bool hovering_ = false;
    TimelineAnimatedValue* playing_ = nullptr;
    widgets::WorkspaceImmediateHelp* help_ = nullptr;
};

// The thin vertical rule between the trim tools' title and their actions: 0.5 pt wide, 22 pt
// high, with 4 pt of room on each side.
class TimelineTransportSeparator final : public QWidget {
public:
    explicit TimelineTransportSeparator(QWidget* parent = nullptr);
    static constexpr int kWidth = 9;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A square 28 pt symbol button of the transport (first and last frame, the trim actions): its
// help key is both its hover help (only while enabled) and its accessible name.
class TimelineTransportIconButton final : public QAbstractButton {
    Q_OBJECT
public:
    TimelineTransportIconButton(std::string symbol, std::string helpKey, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {28, 28}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    std::string symbol_;
    std::string helpKey_;
    bool hovering_ = false;
    widgets::WorkspaceImmediateHelp* help_ = nullptr;
};

// The volume of the selected screen video's own sound: a speaker symbol, the percentage and a
// slider. Every move of the slider (each step of a drag, a press beside the knob, a wheel notch,
// a key) previews the clamped volume; the end of the edit commits it once.
// A volume arriving from the owner during a drag is ignored, afterwards it is taken.
class WorkspaceTimelineVideoOriginalAudioControl final : public QWidget {
    Q_OBJECT
public:
    WorkspaceTimelineVideoOriginalAudioControl(std::function<void(double)> onPreview,
                                               std::function<void(double)> onCommit,
                                               QWidget* parent = nullptr);

    void setVolume(double volume);
    double draftVolume() const { return draft_; }
    bool isEditing() const { return editing_; }
    widgets::WorkspaceSliderControl& slider() const { return *slider_; }
    // Values at or below 0 become 0, above 1 become 1; previews the result.
    void setDraftVolume(double volume);
    void setEditing(bool editing);

    static QString formattedVolume(double volume);
    static const char* speakerSymbol(double volume);

private:
    void refresh();

    std::function<void(double)> onPreview_;
    std::function<void(double)> onCommit_;
    double draft_ = 1;
    bool editing_ = false;
    QLabel* speaker_ = nullptr;
    QLabel* percentage_ = nullptr;
    widgets::WorkspaceSliderControl* slider_ = nullptr;
};

}  // namespace mirel::timeline
