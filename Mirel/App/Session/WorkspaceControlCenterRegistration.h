#pragma once

#include "Mirel/App/Session/WorkspaceControlRegistering.h"

namespace mirel::workspace {
class MirelWorkspaceControlCenter;
}

namespace mirel::app {

// Announces open sessions to the workspace control centre, which answers the control requests of
// the agent's helper for their projects as long as each session lives.
class WorkspaceControlCenterRegistration final : public WorkspaceControlRegistering {
public:
    explicit WorkspaceControlCenterRegistration(workspace::MirelWorkspaceControlCenter& center);

    void registerSession(workspace::WorkspaceSession& session) override;
    void unregisterProject(const std::string& projectID) override;

private:
    workspace::MirelWorkspaceControlCenter& center_;
};

}  // namespace mirel::app
