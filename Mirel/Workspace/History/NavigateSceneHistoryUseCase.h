#pragma once

#include <stop_token>

#include "Mirel/Workspace/History/NavigateSceneHistoryRecords.h"

namespace mirel::scene {
class ProjectOperationFailure;
}

namespace mirel::repository {
class SceneHistoryRestoring;
}

namespace mirel::workspace {

class SceneHistoryJournal;

// Undo, redo and a jump to any history entry: commits the entry's snapshot as the project's next
// revision through the restore port (a receipted repository transaction), checks that the commit
// answers the request and restores exactly the snapshot, then moves the journal's cursor onto the
// entry. Blocking; the caller holds the workspace's commit turn and reloads the editors from the
// returned document. Every failure is a ProjectOperationFailure; a stop request before the
// restore is the shared cancelled failure.
class NavigateSceneHistoryUseCase {
public:
    NavigateSceneHistoryUseCase(SceneHistoryJournal& journal,
                                repository::SceneHistoryRestoring& restorer);

    NavigateSceneHistoryResult execute(const NavigateSceneHistoryRequest& request,
                                       std::stop_token stop) const;

    // "revision_conflict" "The requested history entry is invalid."
    static const scene::ProjectOperationFailure& invalidTargetFailure();
    // "project_not_found" "The history snapshot belongs to another project."
    static const scene::ProjectOperationFailure& unrelatedSnapshotFailure();
    // "internal_error" "The repository returned an inconsistent history restore."
    static const scene::ProjectOperationFailure& inconsistentCommitFailure();

private:
    SceneHistoryJournal& journal_;
    repository::SceneHistoryRestoring& restorer_;
};

}  // namespace mirel::workspace
