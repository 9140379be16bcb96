#pragma once

#include <filesystem>
#include <memory>

#include "Mirel/Support/FileLock.h"

namespace mirel::workspace {

struct MirelAppWorkspaceControlRequest;

// Lets a workspace control request of the agent's helper be carried out only while the turn that
// asked is live, as the runtime host writes it in the library's lock folder (the handshake is
// described in AgentTurnQuery.h). Admitting takes the project's agent control lock shared, then
// reads the host's turn file; the request is carried out while the returned hold lives, and the
// host, which takes that lock exclusive after it wrote "not live" and before it reports a turn's
// end, waits for it. So a request carried out after the end changes nothing, and one admitted
// while live has been carried out before the end is reported.
class WorkspaceAgentTurnGate {
public:
    // `locksFolder`: the project library's lock folder.
    explicit WorkspaceAgentTurnGate(std::filesystem::path locksFolder);

    // The hold that keeps the host's report of the turn's end waiting until it is released.
    // Throws ProjectOperationFailure, with a sentence for the agent, when the request names no
    // turn, when its turn is not live (or is ending), and when the host's word cannot be read.
    std::shared_ptr<support::FileLock> admit(const MirelAppWorkspaceControlRequest& request) const;

private:
    std::filesystem::path locksFolder_;
};

}  // namespace mirel::workspace
