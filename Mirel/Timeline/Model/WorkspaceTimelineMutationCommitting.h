#pragma once

#include <stop_token>
#include <string>

#include "Mirel/Scene/Camera/ClipEditing/CameraAnimationMutationResult.h"
#include "Mirel/Timeline/Model/WorkspaceTimelinePendingMutation.h"

namespace mirel::timeline {

// Commits one queued timeline edit through the camera-animation use case of its kind. Called on a
// worker thread while the timeline holds the workspace's commit turn; blocking. The author is
// always the person at the keyboard. Throws ProjectOperationFailure (or any other error, which
// the timeline reports as an internal failure).
class WorkspaceTimelineMutationCommitting {
public:
    virtual ~WorkspaceTimelineMutationCommitting() = default;
    virtual scene::CameraAnimationMutationResult commit(
        const WorkspaceTimelinePendingMutation& mutation, const std::string& projectID,
        const std::string& requestID, std::stop_token stop) = 0;
};

}  // namespace mirel::timeline
