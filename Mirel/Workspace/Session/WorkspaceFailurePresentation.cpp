/*
 * Turns exceptions from project work into the failures an editor shows, and tells when one means
 * the project on disk has moved on. That stale-revision case is recognised by code and message
 * together. presentedEditFailure rewrites its message to name the writer, while
 * isOvertakenByOutsideWrite only tests for it, which is how the save loop decides to park an edit.
 * The other functions build localized conflict failures or replace a bare cancellation.
 */
#include "Mirel/Workspace/Session/WorkspaceFailurePresentation.h"

#include <string>

#include "Mirel/Repository/Transactions/SceneMutationTransactionFailures.h"
#include "Mirel/Scene/Common/SceneDomainFailure.h"
#include "Mirel/Scene/Project/ProjectRequestValidator.h"
#include "Mirel/Support/FailurePresentation.h"
#include "Mirel/Widgets/Localization.h"

namespace mirel::workspace {

std::optional<scene::ProjectOperationFailure> presentedProjectFailure(
    const std::exception_ptr& failure, const scene::ProjectOperationFailure& fallback) {
    return support::presentedFailure<scene::ProjectOperationFailure, scene::SceneDomainFailure>(
        failure, fallback, [](const scene::SceneDomainFailure& domain) {
            return scene::ProjectOperationFailure(domain);
        });
}

std::string changedByMessage(WorkspaceOutsideWriter writer) {
    // Stands for every writer not tested below, such as WorkspaceOutsideWriter::unknown;
    // undetermined has a key of its own.
    const char* key = "workspace.failure.changedByOther";
    if (writer == WorkspaceOutsideWriter::agent)
        key = "workspace.failure.changedByAgent";
    else if (writer == WorkspaceOutsideWriter::otherWindow)
        key = "workspace.failure.changedInOtherWindow";
    else if (writer == WorkspaceOutsideWriter::undetermined)
        key = "workspace.failure.changedOutside";
    return widgets::localized(key).toStdString();
}

std::optional<scene::ProjectOperationFailure> presentedEditFailure(
    const std::exception_ptr& failure, const scene::ProjectOperationFailure& fallback,
    WorkspaceOutsideWriter writer) {
    std::optional<scene::ProjectOperationFailure> shown =
        presentedProjectFailure(failure, fallback);
    // The transaction's own stale-revision failure; other revision conflicts (history steps)
    // keep their sentences.
    static const std::string staleRevision =
        repository::SceneMutationTransactionFailures::revisionConflict(0).message;
    // A cancellation leaves shown empty, so it is tested before the code is read.
    if (shown && shown->code == scene::ProjectOperationFailure::Code::revisionConflict &&
        shown->message == staleRevision) {
        // The code stays revisionConflict, but the message no longer equals staleRevision.
        // isOvertakenByOutsideWrite therefore needs the original failure, not one already
        // presented here.
        shown->message = changedByMessage(writer);
        shown->suggestedAction.reset();
    }
    return shown;
}

bool isOvertakenByOutsideWrite(const std::exception_ptr& failure) {
    // The match relies on revisionConflict giving the same message for every argument: a text that
    // included the revision would match only for 0.
    static const std::string staleRevision =
        repository::SceneMutationTransactionFailures::revisionConflict(0).message;
    // No fallback here: a failure of another kind yields none, and the answer is false.
    const std::optional<scene::ProjectOperationFailure> own =
        support::failureOfKind<scene::ProjectOperationFailure>(failure);
    return own && own->code == scene::ProjectOperationFailure::Code::revisionConflict &&
           own->message == staleRevision;
}

scene::ProjectOperationFailure changedAlsoByFailure(WorkspaceOutsideWriter writer) {
    const char* key = "workspace.failure.changedAlsoByOther";
    if (writer == WorkspaceOutsideWriter::agent)
        key = "workspace.failure.changedAlsoByAgent";
    else if (writer == WorkspaceOutsideWriter::otherWindow)
        key = "workspace.failure.changedAlsoInOtherWindow";
    else if (writer == WorkspaceOutsideWriter::undetermined)
        key = "workspace.failure.changedAlsoOutside";
    // projectUnchanged is false, unlike in the two failures below: the project holds another
    // writer's change to the field, and the save loop hands such conflicts to succeeded, after a
    // commit that went through.
    return scene::ProjectOperationFailure(scene::ProjectOperationFailure::Code::revisionConflict,
                                          widgets::localized(key).toStdString(),
                                          /*retryable=*/true, /*projectUnchanged=*/false,
                                          std::nullopt, std::nullopt);
}

scene::ProjectOperationFailure dialogClosedFailure() {
    // Nothing was chosen, so there was nothing to write and projectUnchanged is true.
    return scene::ProjectOperationFailure(
        scene::ProjectOperationFailure::Code::revisionConflict,
        widgets::localized("workspace.failure.dialogClosed").toStdString(), /*retryable=*/true,
        /*projectUnchanged=*/true, std::nullopt, std::nullopt);
}

scene::ProjectOperationFailure draftDroppedFailure() {
    // The dropped text was never confirmed and so never became a saved edit; hence
    // projectUnchanged is true here too.
    return scene::ProjectOperationFailure(
        scene::ProjectOperationFailure::Code::revisionConflict,
        widgets::localized("workspace.failure.draftDropped").toStdString(), /*retryable=*/true,
        /*projectUnchanged=*/true, std::nullopt, std::nullopt);
}

std::exception_ptr cancellationAsFailure(std::exception_ptr failure) {
    if (support::isOperationCancelled(failure))
        return std::make_exception_ptr(scene::ProjectRequestValidator::cancelledFailure());
    // The same exception pointer goes back, so its type, code and message survive for a later
    // check such as isOvertakenByOutsideWrite.
    return failure;
}

}  // namespace mirel::workspace
