/*
 * Carries out one undo or redo step and keeps a receipt of its outcome. A request is checked for
 * form, then looked up among the receipts, then compared with the open document's project and
 * revision, and after that the journal names a target for the scene navigation. The receipt map
 * and its order queue share one mutex, which is not held while the document is fetched or the
 * navigation runs. A step that throws leaves no receipt, so the same request can be tried again.
 */
#include "Mirel/Workspace/History/NavigateWorkspaceHistoryStepUseCase.h"

#include <optional>
#include <utility>

#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Scene/Project/ProjectRequestValidator.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Workspace/History/NavigateSceneHistoryUseCase.h"
#include "Mirel/Workspace/History/SceneHistoryJournal.h"

namespace mirel::workspace {

namespace {

using scene::ProjectOperationFailure;
using Code = ProjectOperationFailure::Code;

}  // namespace

// Built on the first call and shared from then on; a throw of the returned reference copies it, so
// the shared object stays unchanged.
const ProjectOperationFailure& NavigateWorkspaceHistoryStepUseCase::reusedRequestFailure() {
    static const ProjectOperationFailure failure(
        Code::requestIDReused, "This workspace History request identifier was reused.", false, true,
        std::nullopt, "Create a new request identifier.");
    return failure;
}

const ProjectOperationFailure& NavigateWorkspaceHistoryStepUseCase::projectMismatchFailure() {
    static const ProjectOperationFailure failure(
        Code::projectNotFound, "The workspace History belongs to another project.", false, true,
        std::nullopt, "Reopen the intended project.");
    return failure;
}

// Returned by value, unlike the two failures above, because it carries the revision found at the
// time of the call.
ProjectOperationFailure NavigateWorkspaceHistoryStepUseCase::workspaceChangedFailure(
    std::int64_t currentRevision) {
    return ProjectOperationFailure(Code::revisionConflict,
                                   "The workspace changed before History navigation.", true, true,
                                   currentRevision, "Inspect the current Revision and retry.");
}

NavigateWorkspaceHistoryStepUseCase::NavigateWorkspaceHistoryStepUseCase(
    SceneHistoryJournal& journal, const NavigateSceneHistoryUseCase& navigate,
    std::function<scene::SceneDocument()> currentDocument)
    : journal_(journal), navigate_(navigate), currentDocument_(std::move(currentDocument)) {}

NavigateWorkspaceHistoryStepResult NavigateWorkspaceHistoryStepUseCase::execute(
    const NavigateWorkspaceHistoryStepRequest& request, std::stop_token stop) {
    scene::ProjectRequestValidator::validateProjectID(request.projectID);
    scene::ProjectRequestValidator::validateExpectedRevision(request.expectedRevision);
    scene::ProjectRequestValidator::validateRequestID(request.requestID);
    {
        std::lock_guard lock(receiptsMutex_);
        const auto found = receipts_.find(request.requestID);
        if (found != receipts_.end()) {
            // The whole request is compared, not just its identifier. An equal repeat gets the
            // stored result even if the workspace has moved on since, because the revision check
            // comes later; an unequal request under the same identifier throws.
            if (found->second.request == request) {
                return found->second.result;
            }
            throw reusedRequestFailure();
        }
    }
    // Checked after the receipt lookup, so a repeat of a finished step is answered even when its
    // token is already stopped.
    support::throwIfCancelled(stop);

    scene::SceneDocument current = currentDocument_();
    if (current.projectID != request.projectID) {
        throw projectMismatchFailure();
    }
    // A request that expects revision 7 while the document is at 8 stops here, before the journal
    // is asked, and the failure carries 8.
    if (current.revision != request.expectedRevision) {
        throw workspaceChangedFailure(current.revision);
    }

    const std::optional<std::string> target =
        request.direction == WorkspaceHistoryStepDirection::undo ? journal_.undoTargetEntryID()
                                                                 : journal_.redoTargetEntryID();
    NavigateWorkspaceHistoryStepResult result;
    result.direction = request.direction;
    // With no target, both revisions are the expected one, which the check above has shown to be
    // the current one, and the document just fetched is handed back as it is.
    if (!target) {
        result.projectID = request.projectID;
        result.previousRevision = request.expectedRevision;
        result.revision = request.expectedRevision;
        result.requestID = request.requestID;
        result.changed = false;
        result.document = std::move(current);
        result.history = journal_.state();
    } else {
        NavigateSceneHistoryResult navigated = navigate_.execute(
            NavigateSceneHistoryRequest{request.projectID, request.expectedRevision,
                                        request.requestID, request.author, *target},
            stop);
        result.projectID = std::move(navigated.projectID);
        result.previousRevision = navigated.previousRevision;
        result.revision = navigated.revision;
        result.requestID = std::move(navigated.requestID);
        result.changed = navigated.changed;
        result.document = std::move(navigated.document);
        result.history = std::move(navigated.history);
    }
    // Steps that changed nothing are stored too, so their repeat also reports no change, even if
    // an undo has become possible in the meantime.
    remember(request, result);
    return result;
}

void NavigateWorkspaceHistoryStepUseCase::remember(
    const NavigateWorkspaceHistoryStepRequest& request,
    const NavigateWorkspaceHistoryStepResult& result) {
    std::lock_guard lock(receiptsMutex_);
    const auto [position, inserted] =
        receipts_.insert_or_assign(request.requestID, Receipt{request, result});
    (void)position;
    // An identifier is queued only when its key is new. Queuing it twice would let the eviction
    // below drop a receipt by its first copy while the second still waits.
    if (inserted) {
        receiptOrder_.push_back(request.requestID);
    }
    while (receiptOrder_.size() > kMaximumReceipts) {
        // The 129th identifier pushes out the one inserted first. The map entry goes first because
        // the key is read from the queue's front, which pop_front destroys.
        receipts_.erase(receiptOrder_.front());
        receiptOrder_.pop_front();
    }
}

}  // namespace mirel::workspace
