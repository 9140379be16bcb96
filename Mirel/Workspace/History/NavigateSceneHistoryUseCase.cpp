/*
 * Commits a document from the history as a project's next revision and then moves the history
 * journal along. Both execute paths keep the same order: validate the request, settle the target
 * document, restore it through the repository port, check the returned commit with answers, and
 * only then tell the journal. execute takes the target from the journal's plan, while
 * executeMerged builds it with takenBackOnto from the step and the current document. Failures
 * leave as exceptions, so the journal is not told of a commit that failed its check.
 */
#include "Mirel/Workspace/History/NavigateSceneHistoryUseCase.h"

#include <limits>
#include <string_view>

#include "Mirel/Repository/History/RestoreSceneHistoryRequest.h"
#include "Mirel/Repository/History/SceneHistoryRestoreCommit.h"
#include "Mirel/Repository/History/SceneHistoryRestoring.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Scene/Project/ProjectRequestValidator.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Workspace/History/SceneHistoryJournal.h"
#include "Mirel/Workspace/Session/WorkspaceSectionMerge.h"

namespace mirel::workspace {

namespace {

using scene::ProjectOperationFailure;
using scene::SceneDocument;
using Code = ProjectOperationFailure::Code;

void throwIfStopped(const std::stop_token& stop) {
    if (stop.stop_requested()) {
        throw scene::ProjectRequestValidator::cancelledFailure();
    }
}

// An entry ID is the journal's prefix followed by text that must pass as a request ID. The
// validator's failure is replaced so that the caller hears of an invalid history entry and not of
// an invalid request ID.
void validateTargetEntryID(const std::string& targetEntryID) {
    if (!targetEntryID.starts_with(SceneHistoryJournal::kEntryIDPrefix)) {
        throw NavigateSceneHistoryUseCase::invalidTargetFailure();
    }
    try {
        scene::ProjectRequestValidator::validateRequestID(
            std::string_view(targetEntryID).substr(SceneHistoryJournal::kEntryIDPrefix.size()));
    } catch (const ProjectOperationFailure&) {
        throw NavigateSceneHistoryUseCase::invalidTargetFailure();
    }
}

// The commit restores exactly the planned snapshot of the request's project, as the revision
// after the expected one (or the expected one itself when nothing was written).
bool answers(const repository::SceneHistoryRestoreCommit& commit,
             const NavigateSceneHistoryRequest& request, const SceneDocument& target) {
    if (commit.projectID != request.projectID || commit.requestID != request.requestID ||
        commit.previousRevision != request.expectedRevision ||
        commit.document.projectID != request.projectID) {
        return false;
    }
    if (commit.changed) {
        // The limit is tested first because adding 1 to the largest int64 overflows. With expected
        // revision 7 a changed commit must hold revision 8, and an unchanged one, below, must
        // still hold 7.
        if (request.expectedRevision == std::numeric_limits<std::int64_t>::max() ||
            commit.document.revision != request.expectedRevision + 1) {
            return false;
        }
    } else if (commit.document.revision != request.expectedRevision) {
        return false;
    }
    // The revision and update time belong to the write itself, so they are copied from the commit
    // before comparing; a difference in another compared field makes the commit fail the check.
    SceneDocument restored = target;
    restored.revision = commit.document.revision;
    restored.metadata.updatedAt = commit.document.metadata.updatedAt;
    return restored == commit.document;
}

// What a navigation answers once its commit is in and the history has taken it.
NavigateSceneHistoryResult resultOf(repository::SceneHistoryRestoreCommit commit,
                                    decltype(NavigateSceneHistoryResult::history) history) {
    NavigateSceneHistoryResult result;
    result.history = std::move(history);
    result.projectID = commit.projectID;
    result.previousRevision = commit.previousRevision;
    result.revision = commit.document.revision;
    result.requestID = commit.requestID;
    result.changed = commit.changed;
    // Moved last, since the revision above is still read from the document.
    result.document = std::move(commit.document);
    return result;
}

}  // namespace

const ProjectOperationFailure& NavigateSceneHistoryUseCase::invalidTargetFailure() {
    // Built once, on the first call, and then shared; throwing it copies it, so a handler that
    // changes the caught exception does not change this one.
    static const ProjectOperationFailure failure(
        Code::revisionConflict, "The requested history entry is invalid.", true, true, std::nullopt,
        "Choose an available history entry.");
    return failure;
}

const ProjectOperationFailure& NavigateSceneHistoryUseCase::unrelatedSnapshotFailure() {
    static const ProjectOperationFailure failure(
        Code::projectNotFound, "The history snapshot belongs to another project.", false, true,
        std::nullopt, "Reopen the intended project.");
    return failure;
}

const ProjectOperationFailure& NavigateSceneHistoryUseCase::inconsistentCommitFailure() {
    static const ProjectOperationFailure failure(
        Code::internalError, "The repository returned an inconsistent history restore.", false,
        false, std::nullopt, "Close and reopen the project.");
    return failure;
}

NavigateSceneHistoryUseCase::NavigateSceneHistoryUseCase(
    SceneHistoryJournal& journal, repository::SceneHistoryRestoring& restorer)
    : journal_(journal), restorer_(restorer) {}

NavigateSceneHistoryResult NavigateSceneHistoryUseCase::execute(
    const NavigateSceneHistoryRequest& request, std::stop_token stop) const {
    scene::ProjectRequestValidator::validateProjectID(request.projectID);
    scene::ProjectRequestValidator::validateExpectedRevision(request.expectedRevision);
    scene::ProjectRequestValidator::validateRequestID(request.requestID);
    validateTargetEntryID(request.targetEntryID);
    // Comes after validation, so an invalid request reports its own failure even when a stop is
    // already requested.
    throwIfStopped(stop);

    const SceneHistoryJournal::NavigationPlan plan = journal_.navigationPlan(request.targetEntryID);
    if (plan.targetDocument.projectID != request.projectID) {
        throw unrelatedSnapshotFailure();
    }
    throwIfStopped(stop);

    repository::SceneHistoryRestoreCommit commit;
    try {
        commit = restorer_.restoreSceneHistory(
            repository::RestoreSceneHistoryRequest{request.projectID, request.expectedRevision,
                                                   request.requestID, request.author,
                                                   plan.targetDocument},
            stop);
    } catch (const support::OperationCancelled&) {
        throw scene::ProjectRequestValidator::cancelledFailure();
    }
    // There is no stop check from here on: the restore has returned, and stopping now would leave
    // the journal behind the repository.
    if (!answers(commit, request, plan.targetDocument)) {
        throw inconsistentCommitFailure();
    }

    return resultOf(std::move(commit), journal_.completeNavigation(plan));
}

std::pair<SceneDocument, std::vector<std::string>> NavigateSceneHistoryUseCase::takenBackOnto(
    const SceneDocument& before, const SceneDocument& after, const SceneDocument& current) {
    // The project still holds exactly the step's outcome, so the whole earlier document can be
    // returned without a merge and there is nothing to conflict with.
    if (current == after) {
        return {before, {}};
    }
    // The revision and the time of the last write are the project's, not the step's.
    SceneDocument base = after;
    SceneDocument mine = before;
    // Without this the three-way merge would see edits on both sides: with before at revision 4,
    // after at 5 and current at 7, all three differ. With 7 in each, the merge finds no change
    // there.
    for (SceneDocument* document : {&base, &mine}) {
        document->revision = current.revision;
        document->metadata.updatedAt = current.metadata.updatedAt;
    }
    // The step's own outcome is the common base, so going from after to before counts as one
    // side's change and going from after to current as the other's.
    WorkspaceSectionMerge merge = WorkspaceSectionMerge::merge(
        base.toJSON(), mine.toJSON(), current.toJSON(), WorkspaceSectionMerge::oneChoiceKeys());
    return {SceneDocument::fromJSON(merge.merged), std::move(merge.conflicts)};
}

NavigateSceneHistoryResult NavigateSceneHistoryUseCase::executeMerged(
    const NavigateSceneHistoryRequest& request, const SceneHistoryJournal::MergedStepPlan& plan,
    const SceneDocument& current, const ConflictFailure& conflict, std::stop_token stop) const {
    scene::ProjectRequestValidator::validateProjectID(request.projectID);
    scene::ProjectRequestValidator::validateExpectedRevision(request.expectedRevision);
    scene::ProjectRequestValidator::validateRequestID(request.requestID);
    throwIfStopped(stop);
    if (plan.before.projectID != request.projectID || current.projectID != request.projectID) {
        throw unrelatedSnapshotFailure();
    }
    std::pair<SceneDocument, std::vector<std::string>> landed;
    try {
        landed = takenBackOnto(plan.before, plan.after, current);
    } catch (const ProjectOperationFailure&) {
        // A ProjectOperationFailure already has the form callers expect; anything else, such as a
        // failure to decode the merged JSON, becomes the inconsistent commit failure below.
        throw;
    } catch (...) {
        throw inconsistentCommitFailure();
    }
    if (!landed.second.empty()) {
        throw conflict(plan);
    }
    const SceneDocument& target = landed.first;
    throwIfStopped(stop);

    repository::SceneHistoryRestoreCommit commit;
    try {
        commit = restorer_.restoreSceneHistory(
            repository::RestoreSceneHistoryRequest{request.projectID, request.expectedRevision,
                                                   request.requestID, request.author, target},
            stop);
    } catch (const support::OperationCancelled&) {
        throw scene::ProjectRequestValidator::cancelledFailure();
    }
    if (!answers(commit, request, target)) {
        throw inconsistentCommitFailure();
    }

    // Runs before the commit is moved into the result, because it still reads the commit's
    // document.
    auto history = journal_.completeMergedStep(plan, request.requestID, commit.document);
    return resultOf(std::move(commit), std::move(history));
}

}  // namespace mirel::workspace
