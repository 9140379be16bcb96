/*
 * Wires a history model to the journal, coordinator, document store and editors of its workspace,
 * mostly through closures that the model calls later. The closures hold references, so they see
 * the current revision, document and editor state at each call, not those at construction. One
 * link runs the other way: the editors notify the model when the offer may have changed.
 */
#include "Mirel/Workspace/History/WorkspaceSessionHistoryFactory.h"

#include <QPointer>
#include <optional>
#include <utility>

#include "Mirel/Repository/Coordinator/WorkspaceMutationCoordinator.h"
#include "Mirel/Workspace/History/NavigateSceneHistoryUseCase.h"
#include "Mirel/Workspace/History/NavigateWorkspaceHistoryStepUseCase.h"
#include "Mirel/Workspace/History/WorkspaceHistoryCanonicalProjection.h"
#include "Mirel/Workspace/History/WorkspaceHistoryModel.h"
#include "Mirel/Workspace/Session/WorkspaceDocumentStore.h"
#include "Mirel/Workspace/Session/WorkspaceEditorRegistry.h"

namespace mirel::workspace::WorkspaceSessionHistoryFactory {

std::unique_ptr<WorkspaceHistoryModel> makeModel(
    std::string projectID, SceneHistoryJournal& journal,
    repository::WorkspaceMutationCoordinator& coordinator, WorkspaceMutationIntentQueue& queue,
    WorkspaceDocumentStore& documentStore, WorkspaceEditorRegistry& editors,
    repository::WorkspaceHistoryAssetRetentionControlling* historyAssetRetention) {
    // The step use case is built from `*navigateHistory` before this pointer is moved into the
    // model. Moving it first would leave a null pointer to dereference.
    auto navigateHistory =
        std::make_shared<const NavigateSceneHistoryUseCase>(journal, coordinator);
    // The step runs on a worker thread; the store is read on the main thread.
    auto navigateStep = std::make_shared<NavigateWorkspaceHistoryStepUseCase>(
        journal, *navigateHistory, [&documentStore] {
            // The optional starts empty and is filled by the closure. Dereferencing it right after
            // relies on `performOnMainThread` returning only once the closure has run.
            std::optional<scene::SceneDocument> document;
            documentStore.performOnMainThread([&] { document = documentStore.document(); });
            return std::move(*document);
        });
    auto model = std::make_unique<WorkspaceHistoryModel>(
        std::move(projectID), journal, std::move(navigateHistory), std::move(navigateStep), queue,
        [&documentStore] { return documentStore.revision(); }, reloadCanonical(editors),
        historyAssetRetention);
    model->setTakeBackKeptChange([&editors] { return editors.takeBackKeptChange(); });
    model->setShowsKeptChange([&editors] { return editors.anyShowsKeptChange(); });
    model->setSaveKeptChanges(
        [&editors](std::function<void()> done) { editors.saveKeptChanges(std::move(done)); });
    model->setHasLiveInteraction([&editors] { return editors.anyLiveInteraction(); });
    model->setCurrentDocument([&documentStore] { return documentStore.document(); });
    // The registry keeps this observer and may call it after the model is destroyed. QPointer then
    // reads as null, so the call does nothing.
    QPointer<WorkspaceHistoryModel> history(model.get());
    editors.setHistoryOfferObserver([history] {
        if (history)
            history->refreshOffer();
    });
    return model;
}

std::function<void(const scene::SceneDocument& document, std::int64_t previousRevision)>
reloadCanonical(WorkspaceEditorRegistry& editors) {
    return [&editors](const scene::SceneDocument& document, std::int64_t previousRevision) {
        // Checked first, so a document that fails with an exception never reaches the editors.
        // `reloadAll` gets only the revision, as the editors take the document from the store.
        WorkspaceHistoryCanonicalProjection::validate(document);
        editors.reloadAll(previousRevision);
    };
}

}  // namespace mirel::workspace::WorkspaceSessionHistoryFactory
