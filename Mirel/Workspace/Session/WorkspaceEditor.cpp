#include "Mirel/Workspace/Session/WorkspaceEditor.h"

#include <exception>

#include "Mirel/Support/FailurePresentation.h"
#include "Mirel/Support/Log.h"
#include "Mirel/Support/MainThread.h"
#include "Mirel/Workspace/Session/WorkspaceEditorRegistry.h"
#include "Mirel/Workspace/Session/WorkspaceFailurePresentation.h"

namespace mirel::workspace {

WorkspaceEditor::~WorkspaceEditor() {
    *editorAlive_ = false;
}

WorkspaceOutsideWriter WorkspaceEditor::outsideWriter() const {
    return registry_ ? registry_->outsideWriter() : WorkspaceOutsideWriter::unknown;
}

void WorkspaceEditor::presentFailedEdit(
    const QObject* context, const std::exception_ptr& failure,
    const scene::ProjectOperationFailure& fallback,
    std::function<void(std::optional<scene::ProjectOperationFailure>)> show) const {
    const std::optional<scene::ProjectOperationFailure> own =
        support::failureOfKind<scene::ProjectOperationFailure>(failure);
    const WorkspaceEditorRegistry::WriterOfRevision lookup =
        registry_ ? registry_->writerOfRevision() : WorkspaceEditorRegistry::WriterOfRevision();
    if (!isOvertakenByOutsideWrite(failure) || !own || !own->currentRevision || !lookup) {
        show(presentedEditFailure(failure, fallback, outsideWriter()));
        return;
    }
    // The write it met is not adopted yet, so the last adoption's writer is not its writer.
    support::runInBackground(
        context, [lookup, revision = *own->currentRevision] { return lookup(revision); },
        [failure, fallback,
         show = std::move(show)](support::Outcome<WorkspaceOutsideWriter> writer) {
            show(presentedEditFailure(
                failure, fallback,
                writer.succeeded() ? writer.get() : WorkspaceOutsideWriter::unknown));
        });
}

void WorkspaceEditor::reloadAfterOutsideWrite() {
    adoptOnceSaved(kAdoptionRounds);
}

void WorkspaceEditor::adoptOnceSaved(int rounds) {
    if (!hasUnsavedEdits()) {
        adoptOutsideWrite();
        return;
    }
    // The adoption holds the commit turn: the flush's saves run once it is given back, on the
    // adopted document, and the editor adopts after them. What the person typed or dragged while
    // those saves ran is saved too before the editor adopts (a round each), so the adoption never
    // puts the stored text back over newer typing; the rounds are bounded only against an editor
    // whose saves never settle.
    std::weak_ptr<bool> alive = editorAlive_;
    flushPendingChanges([this, alive, rounds] {
        const std::shared_ptr<bool> living = alive.lock();
        if (!living || !*living)
            return;
        if (rounds > 1 && hasUnsavedEdits()) {
            adoptOnceSaved(rounds - 1);
            return;
        }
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
