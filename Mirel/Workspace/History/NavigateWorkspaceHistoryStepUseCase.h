#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <stop_token>
#include <string>

#include "Mirel/Workspace/History/NavigateWorkspaceHistoryStepRecords.h"

namespace mirel::scene {
class ProjectOperationFailure;
}

namespace mirel::workspace {

class NavigateSceneHistoryUseCase;
class SceneHistoryJournal;

// One undo or redo step that automation asks for: checks that the request still matches the open
// workspace (project and current revision), finds the neighbouring entry and navigates to it under
// the request's identifier. Successful results are remembered by request identifier (the newest
// 128, in memory), so a repeated request is answered without a second step; failures are not
// remembered. With nothing to undo or redo the step succeeds without committing anything.
//
// Blocking; the caller holds the workspace's commit turn. Fails with ProjectOperationFailure, or
// with support::OperationCancelled when stopped before it navigates.
class NavigateWorkspaceHistoryStepUseCase {
public:
    static constexpr std::size_t kMaximumReceipts = 128;

    // `currentDocument` returns the workspace's current document; it is called from the thread
    // that executes the step and must fetch the document from the main thread itself.
    NavigateWorkspaceHistoryStepUseCase(SceneHistoryJournal& journal,
                                        const NavigateSceneHistoryUseCase& navigate,
                                        std::function<scene::SceneDocument()> currentDocument);

    NavigateWorkspaceHistoryStepResult execute(const NavigateWorkspaceHistoryStepRequest& request,
                                               std::stop_token stop);

    // "request_id_reused" "This workspace History request identifier was reused."
    static const scene::ProjectOperationFailure& reusedRequestFailure();
    // "project_not_found" "The workspace History belongs to another project."
    static const scene::ProjectOperationFailure& projectMismatchFailure();
    // "revision_conflict" "The workspace changed before History navigation.", with the current
    // revision.
    static scene::ProjectOperationFailure workspaceChangedFailure(std::int64_t currentRevision);

private:
    struct Receipt {
        NavigateWorkspaceHistoryStepRequest request;
        NavigateWorkspaceHistoryStepResult result;
    };

    void remember(const NavigateWorkspaceHistoryStepRequest& request,
                  const NavigateWorkspaceHistoryStepResult& result);

    SceneHistoryJournal& journal_;
    const NavigateSceneHistoryUseCase& navigate_;
    std::function<scene::SceneDocument()> currentDocument_;

    std::mutex receiptsMutex_;
    std::map<std::string, Receipt> receipts_;
    std::deque<std::string> receiptOrder_;
};

}  // namespace mirel::workspace
