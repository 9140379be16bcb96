#pragma once

#include <QWidget>
#include <functional>

class QLabel;
class QVBoxLayout;

namespace mirel::conversation {

class WorkspaceConversationApprovalView;
class WorkspaceConversationComposer;
class WorkspaceConversationModel;
class WorkspaceConversationTranscript;

// Shown in place of the composer while the conversation cannot be opened: whether a check or a
// connection runs, and the way to the agents sheet.
class WorkspaceConversationConnectionRecovery final : public QWidget {
    Q_OBJECT
public:
    WorkspaceConversationConnectionRecovery(WorkspaceConversationModel& model,
                                            std::function<void()> onOpenAgents,
                                            QWidget* parent = nullptr);
    QString titleKey() const;

private:
    void refresh();
    WorkspaceConversationModel& model_;
    QWidget* spinner_;
    QLabel* warning_;
    QLabel* title_;
};

// The agent conversation column: the transcript, the first pending approval, the failure banner
// and, at the bottom, the composer or the connection recovery strip.
class WorkspaceConversationPanel final : public QWidget {
    Q_OBJECT
public:
    // `transcript`, when given, is one made beforehand over the same model (the panel takes it
    // over); otherwise the panel makes its own.
    WorkspaceConversationPanel(WorkspaceConversationModel& model,
                               std::function<void()> onOpenAgents, QWidget* parent = nullptr,
                               WorkspaceConversationTranscript* transcript = nullptr);
    WorkspaceConversationTranscript* transcript() const { return transcript_; }
    WorkspaceConversationComposer* composer() const { return composer_; }
    WorkspaceConversationConnectionRecovery* recovery() const { return recovery_; }
    QWidget* approvalView() const;
    QWidget* failureBanner() const { return banner_; }

private:
    void refresh();

    WorkspaceConversationModel& model_;
    WorkspaceConversationTranscript* transcript_;
    QVBoxLayout* approvalSlot_;
    WorkspaceConversationApprovalView* approval_ = nullptr;
    std::string approvalID_;
    QWidget* banner_;
    QLabel* bannerMessage_;
    QLabel* bannerAction_;
    WorkspaceConversationComposer* composer_;
    WorkspaceConversationConnectionRecovery* recovery_;
};

}  // namespace mirel::conversation
