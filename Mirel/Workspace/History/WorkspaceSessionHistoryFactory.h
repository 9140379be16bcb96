#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace mirel::scene {
struct SceneDocument;
}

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

// The model's editor reload: checks the document with WorkspaceHistoryCanonicalProjection, then
// has every editor of `editors` adopt the store's document in reload order (an editor whose reload
// fails, and every one after it, is marked stale at `previousRevision`). Throws the first failure.
std::function<void(const scene::SceneDocument& document, std::int64_t previousRevision)>
reloadCanonical(WorkspaceEditorRegistry& editors);

}  // namespace WorkspaceSessionHistoryFactory

}  // namespace mirel::workspace
