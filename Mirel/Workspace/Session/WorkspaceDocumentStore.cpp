/*
 * Holds one document and swaps it on request, emitting the signal after the new value is in place,
 * so a slot that reads the store sees the new document. The checked entry throws before it touches
 * the held document, and otherwise goes through the unchecked setter.
 */
#include "Mirel/Workspace/Session/WorkspaceDocumentStore.h"

#include <utility>

#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Support/MainThread.h"

namespace mirel::workspace {

namespace {

scene::ProjectOperationFailure synchronizationFailure() {
    return scene::ProjectOperationFailure(
        scene::ProjectOperationFailure::Code::internalError,
        "The canonical project state could not be synchronized.", /*retryable=*/false,
        /*projectUnchanged=*/false, std::nullopt, "Close and reopen the project.");
}

}  // namespace

WorkspaceDocumentStore::WorkspaceDocumentStore(scene::SceneDocument document, QObject* parent)
    : QObject(parent), document_(std::move(document)) {}

void WorkspaceDocumentStore::setDocument(const scene::SceneDocument& document) {
    if (document == document_)
        return;  // equal: nothing observable changes
    document_ = document;
    Q_EMIT documentChanged();
}

void WorkspaceDocumentStore::synchronizeCanonical(const scene::SceneDocument& document) {
    if (document.projectID != document_.projectID)
        throw synchronizationFailure();
    if (document.revision < document_.revision)
        throw synchronizationFailure();
    // With revision 7 held, a 6 has already thrown above, an 8 passes whatever its content, and a
    // 7 passes only when equal, in which case setDocument emits nothing.
    if (document.revision == document_.revision && !(document == document_)) {
        throw synchronizationFailure();
    }
    setDocument(document);
}

void WorkspaceDocumentStore::performOnMainThread(const std::function<void()>& work) {
    support::runOnMainThreadAndWait(work);
}

}  // namespace mirel::workspace
