#pragma once

#include <QWidget>
#include <memory>

#include "Mirel/Agent/Runtime/RuntimeContract.h"

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace mirel::conversation {

class ProjectConversationArtifactResolving;
class WorkspaceConversationWorkingOrb;

// The transcript row of one tool use: a working orb while it runs, its title and state, and, when
// it failed with a message or produced files, a disclosure that opens onto the message and one
// artifact view per file. It opens by itself when the tool fails or finishes with files.
class WorkspaceConversationToolCard final : public QWidget {
    Q_OBJECT
public:
    WorkspaceConversationToolCard(std::string projectID,
                                  std::shared_ptr<ProjectConversationArtifactResolving> resolver,
                                  QWidget* parent = nullptr);
    void setTool(const agent::ProjectConversationToolSummary& tool, const QString& title);
    const agent::ProjectConversationToolSummary& tool() const { return tool_; }
    bool isExpanded() const { return isExpanded_; }
    void setExpanded(bool expanded);
    static bool hasDetails(const agent::ProjectConversationToolSummary& tool);

private:
    void rebuildDetails();

    const std::string projectID_;
    const std::shared_ptr<ProjectConversationArtifactResolving> resolver_;
    agent::ProjectConversationToolSummary tool_;
    bool hasTool_ = false;
    bool isExpanded_ = false;
    WorkspaceConversationWorkingOrb* orb_;
    QToolButton* disclosure_;
    QLabel* title_;
    QLabel* status_;
    QWidget* details_;
    QVBoxLayout* detailsLayout_;
};

}  // namespace mirel::conversation
