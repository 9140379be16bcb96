#pragma once

#include <memory>
#include <string>

namespace mirel::repository {
class WorkspaceMutationCoordinator;
class WorkspaceHistoryAssetRetentionControlling;
}  // namespace mirel::repository

namespace mirel::workspace {

class SceneHistoryJournal;
class WorkspaceDocumentStore;
class WorkspaceEditorRegistry;
class WorkspaceHistoryModel;
class WorkspaceMutationIntentQueue;

// Builds the history model of a new workspace: the navigation use case over the journal with the
// coordinator as its restorer, the automation step use case reading the document store's current
// document, and the editor reload: the restored document is checked by
// WorkspaceHistoryCanonicalProjection, then every registered editor adopts it in reload order.
// The model is returned unstarted; the session calls `start(coordinator)` right after. Every
// argument must outlive the model. When `historyAssetRetention` is given, starting the model
// ensures the history's retention lease.
namespace WorkspaceSessionHistoryFactory {

std::unique_ptr<WorkspaceHistoryModel> makeModel(
    std::string projectID, SceneHistoryJournal& journal,
    repository::WorkspaceMutationCoordinator& coordinator, WorkspaceMutationIntentQueue& queue,
    WorkspaceDocumentStore& documentStore, WorkspaceEditorRegistry& editors,
    repository::WorkspaceHistoryAssetRetentionControlling* historyAssetRetention = nullptr);

}  // namespace WorkspaceSessionHistoryFactory

}  // namespace mirel::workspace
