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

// The transcript row of one tool use (or of a run of identical ones, with their count): a working
// orb while it runs, its title and state and, when the tool failed with a message or made files, a
// disclosure onto its details: the tool's name, the part of the project it read, how long it took,
// the failure message and one artifact view per file. Without those it is a plain label. It opens
// by itself when the tool fails or finishes with files.
class WorkspaceConversationToolCard final : public QWidget {
    Q_OBJECT
public:
    WorkspaceConversationToolCard(std::string projectID,
                                  std::shared_ptr<ProjectConversationArtifactResolving> resolver,
                                  QWidget* parent = nullptr);
    void setTool(const agent::ProjectConversationToolSummary& tool, const QString& title,
                 std::size_t count = 1);
    const agent::ProjectConversationToolSummary& tool() const { return tool_; }
    bool isExpanded() const { return isExpanded_; }
    void setExpanded(bool expanded);
    // Whether the card opens by itself: a failure message or files to show.
    static bool hasDetails(const agent::ProjectConversationToolSummary& tool);

private:
    void updateFacts();
    void rebuildDetails();

    const std::string projectID_;
    const std::shared_ptr<ProjectConversationArtifactResolving> resolver_;
    agent::ProjectConversationToolSummary tool_;
    bool hasTool_ = false;
    bool isExpanded_ = false;
    WorkspaceConversationWorkingOrb* orb_;
    QToolButton* disclosure_;
    QLabel* title_;
    QLabel* count_;
    QLabel* status_;
    QWidget* details_;
    QLabel* facts_;
    QVBoxLayout* detailsLayout_;
};

}  // namespace mirel::conversation
