#pragma once

#include <QWidget>
#include <functional>

class QLabel;

#include "Mirel/Agent/Runtime/RuntimeContract.h"

namespace mirel::conversation {

// The card through which the user answers the first pending approval: a title by kind, what will
// happen (the whole command and its folder, the files a change touches, the permissions asked
// for, permission lines turned into sentences), the summary (the agent's reason) under it, and
// either the decision buttons the prompt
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
    // What the user consents to, shown whatever the summary says; none for the other kinds.
    static std::optional<QString> presentedSubject(const agent::RuntimeApprovalPrompt& approval);
    // A command's size: its lines and characters.
    static std::optional<QString> presentedCommandSize(
        const agent::RuntimeApprovalPrompt& approval);
    // The permissions a command asks to run with, as sentences; none when it asks for none.
    static std::optional<QString> presentedGrants(const agent::RuntimeApprovalPrompt& approval);
    // What Codex read a command to do, one action a line, every character of its parts visible;
    // none when it sent no actions.
    static std::optional<QString> presentedCommandActions(
        const agent::RuntimeApprovalPrompt& approval);
    // The lasting rules Codex proposes with a command, as sentences; none when it proposes none.
    static std::optional<QString> presentedProposedRules(
        const agent::RuntimeApprovalPrompt& approval);
    // "In <folder>" for a command that names its folder.
    static std::optional<QString> presentedFolder(const agent::RuntimeApprovalPrompt& approval);
    // What assistive technologies read for the card, kept short: the command's size, its folder
    // and the summary. The command, the files, the permissions, the actions and the rules are read
    // from their boxes.
    static QString presentedAccessibleDescription(const agent::RuntimeApprovalPrompt& approval);

    // The queue and the pending answer change in place, so answers typed into the card stay.
    void setQueueCount(int queueCount);
    void setResponseIsPending(bool responseIsPending);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* counter_ = nullptr;
};

}  // namespace mirel::conversation
