#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "Mirel/Workspace/Session/WorkspaceEditor.h"

class QTimer;

namespace mirel::workspace {

// The editors of one open workspace, kept in the session's fixed orders. Editor models register
// when the session builds them; the registry does not own them. Main thread only.
class WorkspaceEditorRegistry {
public:
    WorkspaceEditorRegistry();
    ~WorkspaceEditorRegistry();
    WorkspaceEditorRegistry(const WorkspaceEditorRegistry&) = delete;
    WorkspaceEditorRegistry& operator=(const WorkspaceEditorRegistry&) = delete;

    // Adds an editor; at most one per kind (a second editor of a kind replaces the first).
    void add(WorkspaceEditor& editor);
    // Forgets an editor before it is destroyed.
    void remove(WorkspaceEditor& editor);

    WorkspaceEditor* editor(WorkspaceEditorKind kind) const;

    // Camera, background, audio, environment, labels, device appearance, device, timeline: the
    // order in which editors adopt a restored or adopted document (the timeline last).
    std::vector<WorkspaceEditor*> inReloadOrder() const;
    // Camera, timeline, background, audio, environment, labels, device appearance, device: the
    // order in which pending edits are flushed when the workspace closes.
    std::vector<WorkspaceEditor*> inFlushOrder() const;

    // Throws the first failure of an editor that cannot read `document`, in reload order.
    void validateCanonical(const scene::SceneDocument& document) const;
    // Every editor adopts the store's document, in reload order. The first editor that fails
    // stops the sequence and its failure is rethrown; that editor and every one after it still
    // hold what they showed at `previousRevision` and are marked stale at that revision.
    // `afterOutsideWrite`: the document is a write from outside the workspace, so each editor
    // saves again or refuses the edits it still had waiting (reloadAfterOutsideWrite).
    void reloadAll(std::int64_t previousRevision, bool afterOutsideWrite = false);

    // The expected revision an editor's next commit must carry: the store's `currentRevision`,
    // or, for an editor whose reload failed after the document moved on, the revision it still
    // shows, so that its next save fails as a revision conflict instead of writing its stale
    // values over the newer document. A later successful reload clears the mark.
    std::int64_t expectedRevision(WorkspaceEditorKind kind, std::int64_t currentRevision) const;
    bool isStale(WorkspaceEditorKind kind) const;
    // Flushes every editor, strictly one after the other in flush order, then runs `done`.
    void flushAll(std::function<void()> done) const;
    // Runs an asynchronous step on each editor in flush order, each once the one before it has
    // called its `next`, then runs `done`.
    using EditorStep = std::function<void(WorkspaceEditor& editor, std::function<void()> next)>;
    void runInFlushOrder(EditorStep step, std::function<void()> done) const;

    // Who wrote the document last adopted from outside; the synchronisation says so before the
    // editors reload.
    WorkspaceOutsideWriter outsideWriter() const { return outsideWriter_; }
    void setOutsideWriter(WorkspaceOutsideWriter writer) { outsideWriter_ = writer; }
    // Who committed the revisions of the project on disk after one up to another, by their
    // receipts (one writer, or undetermined); none until the
    // synchronisation sets it. Reads files: call the copy off the main thread.
    using WriterOfRevision =
        std::function<WorkspaceOutsideWriter(std::int64_t after, std::int64_t upTo)>;
    const WriterOfRevision& writerOfRevision() const { return writerOfRevision_; }
    void setWriterOfRevision(WriterOfRevision lookup) { writerOfRevision_ = std::move(lookup); }
    // The revision of the project the workspace holds (its document store's), from which a save
    // the project on disk moved past names the writers; none until the synchronisation sets it.
    // Main thread.
    using HeldRevision = std::function<std::int64_t()>;
    const HeldRevision& heldRevision() const { return heldRevision_; }
    void setHeldRevision(HeldRevision revision) { heldRevision_ = std::move(revision); }

    // Undo's first step: the first editor in reload order that shows a change a full disk
    // refused takes it back (one change per undo); true when one did.
    bool takeBackKeptChange() const;
    bool anyShowsKeptChange() const;
    // Saves again, through each editor's own flush, every change a full disk refused that an
    // editor shows, then runs `done` (the editors that are still refused show the failure again).
    void saveKeptChanges(std::function<void()> done) const;
    // Some editor has a live interaction open (see WorkspaceEditor::hasLiveInteraction).
    bool anyLiveInteraction() const;
    // Called whenever what the history offers may have changed: an editor's kept change or live
    // interaction came or went. Besides the editors' own notes, every `changed` signal of an
    // editor model calls it once, at the next turn of the event loop, so an interaction that
    // opens or ends is seen whichever editor it is of.
    void setHistoryOfferObserver(std::function<void()> observer) {
        historyOfferObserver_ = std::move(observer);
    }
    void historyOfferMayHaveChanged() const {
        if (historyOfferObserver_)
            historyOfferObserver_();
    }

    bool anyBlocksProjectRemoval() const;
    bool anySaving() const;
    bool anyBusy() const;
    bool empty() const { return editors_.empty(); }

private:
    std::vector<WorkspaceEditor*> inOrder(std::initializer_list<WorkspaceEditorKind> kinds) const;

    std::vector<WorkspaceEditor*> editors_;
    std::map<WorkspaceEditorKind, std::int64_t> staleRevisions_;
    WorkspaceOutsideWriter outsideWriter_ = WorkspaceOutsideWriter::unknown;
    WriterOfRevision writerOfRevision_;
    HeldRevision heldRevision_;
    std::function<void()> historyOfferObserver_;
    // Coalesces the editors' `changed` signals into one historyOfferMayHaveChanged per turn.
    std::unique_ptr<QTimer> offerRefresh_;
};

}  // namespace mirel::workspace
