#pragma once

#include <QToolButton>
#include <QWidget>
#include <functional>

namespace mirel::workspace {
class WorkspaceEditorPresentationModel;
}

namespace mirel::conversation {

class WorkspaceConversationModel;
class WorkspaceConversationPanel;

// The conversation column of the workspace window: the panel at 320 points with a hairline on its
// trailing edge; showing it starts the conversation model (connect and load unless running).
class WorkspaceConversationTranscript;

class WorkspaceConversationSidebar final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 320;
    // `transcript`: one made beforehand for the panel (see WorkspaceConversationPanel).
    WorkspaceConversationSidebar(WorkspaceConversationModel& model,
                                 std::function<void()> onOpenAgents, QWidget* parent = nullptr,
                                 WorkspaceConversationTranscript* transcript = nullptr);
    WorkspaceConversationPanel* panel() const { return panel_; }
    // The window sizes the column by this width.
    QSize sizeHint() const override { return {kWidth, QWidget::sizeHint().height()}; }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    WorkspaceConversationModel& model_;
    WorkspaceConversationPanel* panel_;
};

// The toolbar button that shows and hides the column; while the conversation cannot be opened it
// opens the agents sheet instead. Disabled in preview mode.
class WorkspaceConversationSidebarControl final : public QToolButton {
    Q_OBJECT
public:
    WorkspaceConversationSidebarControl(workspace::WorkspaceEditorPresentationModel& presentation,
                                        WorkspaceConversationModel& conversation,
                                        std::function<void()> onOpenAgents,
                                        QWidget* parent = nullptr);
    QString helpKey() const;
    void activate();

private:
    void refresh();
    workspace::WorkspaceEditorPresentationModel& presentation_;
    WorkspaceConversationModel& conversation_;
    std::function<void()> onOpenAgents_;
};

}  // namespace mirel::conversation
