#pragma once

#include <QWidget>
#include <functional>

class QLabel;

#include "Mirel/Agent/Runtime/RuntimeContract.h"

namespace mirel::conversation {

// The card through which the user answers the first pending approval: a title by kind, the
// summary (permission lines turned into sentences), and either the decision buttons the prompt
// offers (cancel, decline, then always and allow) or the structured choice view.
class WorkspaceConversationApprovalView final : public QWidget {
    Q_OBJECT
public:
    WorkspaceConversationApprovalView(
        agent::RuntimeApprovalPrompt approval, int queueCount, bool responseIsPending,
        std::function<void(const agent::RuntimeApprovalResponse&)> onResponse,
        QWidget* parent = nullptr);

    static QString presentedTitle(const agent::RuntimeApprovalPrompt& approval);
    static std::optional<QString> presentedSummary(const agent::RuntimeApprovalPrompt& approval);
    static QString presentedToolAction(const agent::RuntimeApprovalPrompt& approval);
    static QString presentedPermissionSummary(const QString& summary);

    // The queue and the pending answer change in place, so answers typed into the card stay.
    void setQueueCount(int queueCount);
    void setResponseIsPending(bool responseIsPending);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* counter_ = nullptr;
};

}  // namespace mirel::conversation
