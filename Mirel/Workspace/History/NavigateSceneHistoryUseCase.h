#pragma once

#include <functional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Workspace/History/NavigateSceneHistoryRecords.h"
#include "Mirel/Workspace/History/SceneHistoryJournal.h"

namespace mirel::scene {
class ProjectOperationFailure;
}

namespace mirel::repository {
class SceneHistoryRestoring;
}

namespace mirel::workspace {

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

    // Who changed a field since a step, to name them when the step cannot be taken back.
    using ConflictFailure =
        std::function<scene::ProjectOperationFailure(const SceneHistoryJournal::MergedStepPlan&)>;

    // An undo or redo after another writer wrote (the journal's merged plan): only the fields the
    // step changed are set back, onto `current`, the document the workspace holds now, as a
    // person's save lands; the other writer's changes stay. When the other writer changed one of
    // those fields too, nothing is written and `conflict` says who. `request.targetEntryID` is
    // not read.
    NavigateSceneHistoryResult executeMerged(const NavigateSceneHistoryRequest& request,
                                             const SceneHistoryJournal::MergedStepPlan& plan,
                                             const scene::SceneDocument& current,
                                             const ConflictFailure& conflict,
                                             std::stop_token stop) const;

    // `after` → `before` landed per field on `current`, and the fields both changed differently.
    static std::pair<scene::SceneDocument, std::vector<std::string>> takenBackOnto(
        const scene::SceneDocument& before, const scene::SceneDocument& after,
        const scene::SceneDocument& current);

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
