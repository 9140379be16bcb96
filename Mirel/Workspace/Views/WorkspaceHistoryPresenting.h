#pragma once

#include "Mirel/Workspace/History/WorkspaceHistoryPanelConfiguration.h"
#include "Mirel/Workspace/Views/WorkspaceHistoryCommanding.h"

namespace mirel::workspace {

// The undo history of an open workspace as the window shows it: the commands of
// WorkspaceHistoryCommanding and the history panel's configuration. `observe` reports every
// change of the configuration as well. Main thread only.
class WorkspaceHistoryPresenting : public WorkspaceHistoryCommanding {
public:
    // Built fresh on each call, entry titles in the current interface language.
    virtual WorkspaceHistoryPanelConfiguration panelConfiguration() = 0;
};

}  // namespace mirel::workspace
