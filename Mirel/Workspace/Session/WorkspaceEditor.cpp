#include "Mirel/Workspace/Session/WorkspaceEditor.h"

#include <algorithm>
#include <exception>

#include "Mirel/Support/FailurePresentation.h"
#include "Mirel/Support/Log.h"
#include "Mirel/Support/MainThread.h"
#include "Mirel/Workspace/Session/WorkspaceEditorRegistry.h"
#include "Mirel/Workspace/Session/WorkspaceEditorSaveLoop.h"
#include "Mirel/Workspace/Session/WorkspaceFailurePresentation.h"

namespace mirel::workspace {

WorkspaceEditor::~WorkspaceEditor() {
    *editorAlive_ = false;
}

WorkspaceOutsideWriter WorkspaceEditor::outsideWriter() const {
    return registry_ ? registry_->outsideWriter() : WorkspaceOutsideWriter::unknown;
}

void WorkspaceEditor::noteKeptChangeMayHaveChanged() const {
    if (registry_)
        registry_->historyOfferMayHaveChanged();
}

void WorkspaceEditor::noteLiveInteractionMayHaveChanged() const {
    if (registry_)
        registry_->historyOfferMayHaveChanged();
}

bool WorkspaceEditor::hasLiveInteraction() const {
    // Fails closed: without its own account, an unsaved edit may be a drag or typing still open,
    // and a queued save is no proof that it ended. Its saves drain, so this ends with them; a
    // change a full disk refused stays shown, and that one is what undo takes back.
    return hasUnsavedEdits() && !showsKeptChange();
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
    // The write it met is not adopted yet, so the last adoption's writer is not its writer; every
    // revision from the one the workspace holds to it is of that writer, or none is named.
    const std::int64_t met = *own->currentRevision;
    const std::int64_t held =
        registry_->heldRevision() ? std::min(registry_->heldRevision()(), met - 1) : met - 1;
    support::runInBackground(
        context, [lookup, held, met] { return lookup(held, met); },
        [failure, fallback,
         show = std::move(show)](support::Outcome<WorkspaceOutsideWriter> writer) {
            show(presentedEditFailure(
                failure, fallback,
                writer.succeeded() ? writer.get() : WorkspaceOutsideWriter::undetermined));
        });
}

void WorkspaceEditor::reloadAfterOutsideWrite() {
    adoptOnceSaved(kAdoptionRounds, ++adoptions_);
}

bool WorkspaceEditor::waitsForOutsideWrite() const {
    return std::any_of(saveLoops_.begin(), saveLoops_.end(),
                       [](const WorkspaceEditorSaveLoopBase* loop) {
                           return loop->isParked() && !loop->isRunning();
                       });
}

void WorkspaceEditor::adoptOnceSaved(int rounds, std::uint64_t adoption) {
    if (!hasQueuedSaves()) {
        adoptOutsideWrite();
        return;
    }
    // The adoption holds the commit turn: the flush's saves run once it is given back, on the
    // adopted document, and the editor adopts after them. What the person typed or dragged while
    // those saves ran is saved too before the editor adopts (a round each), so the adoption never
    // puts the stored text back over newer typing.
    std::weak_ptr<bool> alive = editorAlive_;
    flushQueuedSaves([this, alive, rounds, adoption] {
        const std::shared_ptr<bool> living = alive.lock();
        if (!living || !*living)
            return;
        // A newer outside write was adopted meanwhile: its adoption adopts.
        if (adoption != adoptions_)
            return;
        if (hasQueuedSaves()) {
            // A save met a newer write on disk and waits for it: that write's adoption, asked for
            // at once, saves it and adopts.
            if (waitsForOutsideWrite())
                return;
            if (rounds > 1) {
                adoptOnceSaved(rounds - 1, adoption);
                return;
            }
            // Saves that never settle: what the editor shows stays, nothing waiting is dropped.
            support::log(support::LogLevel::warning, "workspace",
                         "an outside write is not adopted while the editor's saves do not settle; "
                         "the editor keeps its edits");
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
