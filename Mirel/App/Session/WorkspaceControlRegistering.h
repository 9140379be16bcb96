#pragma once

#include <string>

namespace mirel::workspace {
class WorkspaceSession;
}

namespace mirel::app {

// Where open sessions are announced so that requests of the workspace control channel reach
// them. Main thread.
class WorkspaceControlRegistering {
public:
    virtual ~WorkspaceControlRegistering() = default;
    virtual void registerSession(workspace::WorkspaceSession& session) = 0;
    // Unknown identifiers are ignored.
    virtual void unregisterProject(const std::string& projectID) = 0;
};

}  // namespace mirel::app
