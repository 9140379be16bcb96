#pragma once

#include <stop_token>

namespace mirel::repository {

struct RestoreSceneHistoryRequest;
struct SceneHistoryRestoreCommit;

// How undo and redo write a history snapshot back to the project.
class SceneHistoryRestoring {
public:
    virtual ~SceneHistoryRestoring() = default;
    // Throws ProjectOperationFailure.
    virtual SceneHistoryRestoreCommit restoreSceneHistory(const RestoreSceneHistoryRequest& request,
                                                          std::stop_token stop) = 0;
};

}  // namespace mirel::repository
