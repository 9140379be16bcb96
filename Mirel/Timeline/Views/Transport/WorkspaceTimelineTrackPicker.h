#pragma once

#include <QWidget>
#include <functional>

class QAbstractButton;

namespace mirel::timeline {

// The floating list of the timelines the editor can show: the clip track (always shown), the
// camera animation track with its clip count (the one row that toggles) and, when the selected
// device has a screen video, its trim track (always shown). Main thread only.
class WorkspaceTimelineTrackPicker final : public QWidget {
    Q_OBJECT
public:
    explicit WorkspaceTimelineTrackPicker(std::function<void()> onToggleAnimation,
                                          QWidget* parent = nullptr);

    void setState(int animationCount, bool showsAnimationTrack, bool showsVideoTrimTrack);
    QAbstractButton& animationRow() const;
    int rowCount() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    class Row;
    Row* clips_ = nullptr;
    Row* animation_ = nullptr;
    Row* video_ = nullptr;
};

}  // namespace mirel::timeline
