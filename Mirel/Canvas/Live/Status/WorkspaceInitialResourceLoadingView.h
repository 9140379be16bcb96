#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;

namespace mirel::workspace {
class WorkspaceEditorStage;
}

namespace mirel::canvas {

class WorkspaceInitialResourceLoadStatus;

// What the editor stage's loading overlay shows while a workspace's initial resources load:
// "Preparing the scene…" over an indeterminate bar 220 wide in the workspace accent, centred,
// one accessible element.
class WorkspaceInitialResourceLoadingView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBarWidth = 220;

    explicit WorkspaceInitialResourceLoadingView(QWidget* parent = nullptr);

    QLabel& message() const { return *message_; }
    QProgressBar& bar() const { return *bar_; }

private:
    QLabel* message_;
    QProgressBar* bar_;
};

// Puts the loading view into the stage's overlay and keeps the overlay up while `status` is
// preparing; once the status is done the overlay fades and never returns. Does nothing when the
// status is done already.
void presentInitialResourceLoading(WorkspaceInitialResourceLoadStatus& status,
                                   workspace::WorkspaceEditorStage& stage);

}  // namespace mirel::canvas
