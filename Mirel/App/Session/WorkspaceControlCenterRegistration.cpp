/*
 * Forwards each call straight to the control centre and keeps no record of its own. The centre is
 * held by reference, so it must outlive this object. Sessions go in whole, but come out by project
 * identifier.
 */
#include "Mirel/App/Session/WorkspaceControlCenterRegistration.h"

#include "Mirel/Workspace/Control/MirelWorkspaceControlCenter.h"
#include "Mirel/Workspace/Session/WorkspaceSession.h"

namespace mirel::app {

WorkspaceControlCenterRegistration::WorkspaceControlCenterRegistration(
    workspace::MirelWorkspaceControlCenter& center)
    : center_(center) {}

void WorkspaceControlCenterRegistration::registerSession(workspace::WorkspaceSession& session) {
    center_.registerWorkspace(session, session);
}

void WorkspaceControlCenterRegistration::unregisterProject(const std::string& projectID) {
    center_.unregister(projectID);
}

}  // namespace mirel::app
