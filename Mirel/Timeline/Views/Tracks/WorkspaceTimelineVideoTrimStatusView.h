#pragma once

#include <QWidget>

class QTimer;

namespace mirel::timeline {

// What the screen-video track shows until the video's length is known: over the track's lane, a
// small turning progress indicator and "Reading the video…" while the file is inspected, or the
// sentence that the length could not be read once inspecting it failed. One element for
// assistive technologies, named by the sentence shown. Main thread only.
class WorkspaceTimelineVideoTrimStatusView final : public QWidget {
    Q_OBJECT
public:
    explicit WorkspaceTimelineVideoTrimStatusView(QWidget* parent = nullptr);

    void setFailed(bool failed);
    bool isFailed() const { return failed_; }
    // The sentence shown, in the interface's language.
    QString text() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refreshTurning();

    bool failed_ = false;
    int angle_ = 0;
    QTimer* turn_ = nullptr;
};

}  // namespace mirel::timeline
