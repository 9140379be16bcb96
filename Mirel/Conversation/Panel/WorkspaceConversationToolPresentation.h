#pragma once

#include <QString>
#include <string>
#include <string_view>

#include "Mirel/Agent/Runtime/RuntimeContract.h"

namespace mirel::conversation {

// The panel's vocabulary for the agent's tool uses: a short localized action title per use, and
// whether two uses that follow each other in the transcript share one row.
namespace WorkspaceConversationToolPresentation {

// The action key of a tool name ("workspace.conversation.tool.action.<action>"), or the generic
// key for a name the table does not hold (matched exactly).
std::string_view mirelToolKey(std::string_view toolName);
// The action key of a tool use, by its kind.
std::string_view actionKey(const agent::ProjectConversationToolSummary& tool);
// The localized title: the action while it runs, fails or stops, told as done once completed.
QString title(const agent::ProjectConversationToolSummary& tool);
// Whether the later use may take the earlier one's row: completed uses of one turn without a
// failure, either both reads of the same part of the project or identical in what they made.
bool canMergeAdjacent(const agent::ProjectConversationToolSummary& earlier,
                      const agent::ProjectConversationToolSummary& later);

}  // namespace WorkspaceConversationToolPresentation

}  // namespace mirel::conversation
