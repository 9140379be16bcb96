#pragma once

#include <QObject>

#include "Mirel/Repository/Coordinator/WorkspaceDocumentStoring.h"
#include "Mirel/Scene/Document/SceneDocument.h"

namespace mirel::workspace {

// The canonical document of one open project: the document as last committed to the project
// package, never a preview. Editors, the canvas and the timeline read it and redraw on
// `documentChanged`; the workspace's mutation coordinator installs every committed document.
// A document is accepted through `synchronizeCanonical` only for the same project, never at a
// lower revision, and at the same revision only when it is the very same document.
//
// Main thread only, except `performOnMainThread`, which the coordinator calls from its thread.
class WorkspaceDocumentStore final : public QObject, public repository::WorkspaceDocumentStoring {
    Q_OBJECT
public:
    explicit WorkspaceDocumentStore(scene::SceneDocument document, QObject* parent = nullptr);

    const scene::SceneDocument& document() const override { return document_; }
    std::int64_t revision() const { return document_.revision; }
    // Installs a document without the canonical checks (the coordinator has verified it). An
    // equal document is stored without a change notification.
    void setDocument(const scene::SceneDocument& document) override;
    // Installs `document` under the rule above; otherwise throws ProjectOperationFailure
    // "internal_error" "The canonical project state could not be synchronized." and keeps the
    // held document.
    void synchronizeCanonical(const scene::SceneDocument& document) override;

    void performOnMainThread(const std::function<void()>& work) override;

Q_SIGNALS:
    // Emitted once after a different document has been stored.
    void documentChanged();

private:
    scene::SceneDocument document_;
};

}  // namespace mirel::workspace
