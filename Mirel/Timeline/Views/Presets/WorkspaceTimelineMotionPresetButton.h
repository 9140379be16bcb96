#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <functional>

#include "Mirel/Timeline/Views/Presets/WorkspaceTimelineMotionPresetBrowser.h"

namespace mirel::widgets {
class WorkspaceImmediateHelp;
}

namespace mirel::timeline {

class WorkspaceTimelineModel;
class WorkspaceTimelineMotionPresetBrowser;
struct CameraMotionPresetSummary;

// The transport bar's motion preset button. A click closes the track picker and opens or closes
// the preset browser, which floats over the window with its bottom edge 8 pt above the button and
// the two left edges aligned. Choosing an insertable preset reveals the animation track, queues
// the insertion at the playhead and closes the browser; a preset that no longer fits leaves the
// browser open and inserts nothing. Main thread only.
class WorkspaceTimelineMotionPresetButton final : public QAbstractButton {
    Q_OBJECT
public:
    explicit WorkspaceTimelineMotionPresetButton(WorkspaceTimelineModel& model,
                                                 QWidget* parent = nullptr);
    ~WorkspaceTimelineMotionPresetButton() override;

    // Symbol only, 40 pt wide.
    void setCompact(bool compact);
    bool isCompact() const { return compact_; }
    void setCloseTrackPicker(std::function<void()> close) { closeTrackPicker_ = std::move(close); }
    // Makes the animation track visible (before an insertion).
    void setRevealAnimationTrack(std::function<void()> reveal) {
        revealAnimationTrack_ = std::move(reveal);
    }

    bool isPresented() const { return browser_ != nullptr; }
    void setPresented(bool presented);
    WorkspaceTimelineMotionPresetBrowser* browser() const { return browser_; }
    // The insert action of the browser.
    void insert(const CameraMotionPresetSummary& preset);
    bool isHelpPresented() const;

    QSize sizeHint() const override;
    // The button's width: 40 pt compact, 132 pt with its title.
    static int widthFor(bool compact) { return compact ? 40 : 132; }

Q_SIGNALS:
    void presentedChanged(bool presented);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeBrowser();
    void updateHelp();

    WorkspaceTimelineModel& model_;
    bool compact_ = false;
    bool hovering_ = false;
    std::function<void()> closeTrackPicker_;
    std::function<void()> revealAnimationTrack_;
    QPointer<WorkspaceTimelineMotionPresetBrowser> browser_;
    widgets::WorkspaceImmediateHelp* help_ = nullptr;
};

}  // namespace mirel::timeline
