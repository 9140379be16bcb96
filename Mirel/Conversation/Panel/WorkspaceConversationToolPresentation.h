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
QString title(const agent::ProjectConversationToolSummary& tool);
bool canMergeAdjacent(const agent::ProjectConversationToolSummary& earlier,
                      const agent::ProjectConversationToolSummary& later);

}  // namespace WorkspaceConversationToolPresentation

}  // namespace mirel::conversation
