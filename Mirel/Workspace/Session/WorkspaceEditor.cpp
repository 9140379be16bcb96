#include "Mirel/Workspace/Session/WorkspaceEditor.h"

#include <exception>

#include "Mirel/Support/Log.h"

namespace mirel::workspace {

WorkspaceEditor::~WorkspaceEditor() {
    *editorAlive_ = false;
}

void WorkspaceEditor::reloadAfterOutsideWrite() {
    if (!hasUnsavedEdits()) {
        adoptOutsideWrite();
        return;
    }
    // The adoption holds the commit turn: the flush's saves run once it is given back, on the
    // adopted document, and the editor adopts after them.
    std::weak_ptr<bool> alive = editorAlive_;
    flushPendingChanges([this, alive] {
        const std::shared_ptr<bool> living = alive.lock();
        if (!living || !*living)
            return;
        try {
            adoptOutsideWrite();
        } catch (...) {
            // The document passed every editor's validation before it was adopted.
            support::logIgnoredFailure("workspace",
                                       "adopting an outside write after the editor's saves; the "
                                       "editor keeps what it saved",
                                       std::current_exception());
        }
    });
}

}  // namespace mirel::workspace
