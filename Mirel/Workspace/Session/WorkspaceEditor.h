#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Mirel/Scene/Project/ProjectOperationFailure.h"

class QObject;

namespace mirel::scene {
struct SceneDocument;
}

namespace mirel::workspace {

class WorkspaceEditorRegistry;
class WorkspaceEditorSaveLoopBase;

// Who wrote the document the workspace last adopted from outside: the agent's helper, Mirel in
// another window, a writer the project does not name, or writers of several revisions whose one
// writer cannot be shown (they differ, or too many to read).
enum class WorkspaceOutsideWriter {
    agent,
    otherWindow,
    unknown,
    undetermined,
};

// The editors of an open workspace, as the session orders them. The session flushes, reloads and
// consults its editors in fixed orders built from these kinds.
enum class WorkspaceEditorKind {
    camera,
    timeline,
    background,
    audio,
    environment,
    labels,
    deviceAppearance,
    device,
};

// One editor model of an open workspace (camera, timeline, background, ...) as the session, the
// history and the external-change synchronisation see it. Each editor model implements this and
// is registered with its session when the session is built. Main thread only.
class WorkspaceEditor {
public:
    virtual ~WorkspaceEditor();

    virtual WorkspaceEditorKind editorKind() const = 0;

    // Throws the editor's projection failure when it cannot read `document`; used to check a
    // restored or adopted document before any editor adopts it.
    virtual void validateCanonical(const scene::SceneDocument& document) const = 0;
    // Adopts the document store's current document, discarding queued unsaved edits.
    virtual void reloadFromCanonical() = 0;
    // Adopts the store's document after a write from outside the workspace (the agent's, another
    // process's). An edit still waiting to be saved (queued, waiting for the commit turn, an
    // import) was made on the replaced document; by default it is kept: the editor flushes
    // first, so its saves, which read the expected revision in their turn, land on the adopted
    // document, and adopts once nothing of it is left to save. A live interaction stays open
    // where the editor says so (hasQueuedSaves), else the flush commits it. An override must keep
    // or refuse such an edit in words, never drop it.
    virtual void reloadAfterOutsideWrite();
    // Something this editor shows has not reached the project yet: a queued or running save, an
    // import, a live interaction whose end will save.
    virtual bool hasUnsavedEdits() const = 0;
    // Adopts the store's document after a write from outside once nothing of this editor waits to
    // be saved. A failure the editor shows stays: a refusal is seen until the person dismisses it
    // or a later save succeeds.
    virtual void adoptOutsideWrite() = 0;
    // Commits a pending interaction and waits for the editor's saves; `done` runs on the main
    // thread once nothing of this editor is left to save. Never fails.
    virtual void flushPendingChanges(std::function<void()> done) = 0;
    // What the adoption of an outside write waits for: a queued or running save, an import; by
    // default every unsaved edit. An editor whose live interaction (a slider or canvas drag, an
    // inspector session, a typing burst) stays open across the adoption leaves it out: its
    // adoptOutsideWrite lands the interaction's change on the adopted document and the
    // interaction saves once, when the person lets go.
    virtual bool hasQueuedSaves() const { return hasUnsavedEdits(); }
    // Waits for what hasQueuedSaves counts, as flushPendingChanges does; by default it is
    // flushPendingChanges. An editor whose interaction stays open across an adoption leaves it
    // open here.
    virtual void flushQueuedSaves(std::function<void()> done) {
        flushPendingChanges(std::move(done));
    }
    // Ends live edits without saving them (a drag, a skimmer, a pending interaction) before the
    // project is removed.
    virtual void cancelLiveInteraction() {}
    // Undo asks this first: a change the editor still shows that a full disk refused (kept to be
    // saved again) is taken back, the control showing the project's value again and the refusal
    // cleared; true when there was one, and then the history does not step.
    virtual bool takeBackKeptChange() { return false; }
    // True while takeBackKeptChange would take one back: undo is offered then.
    virtual bool showsKeptChange() const { return false; }
    // A live interaction of the person is open (a canvas or slider drag, an inspector session, a
    // typing burst): the history does not move under it and does not offer a step. The history
    // reads it again on each `changed` signal of the editor model and on
    // noteLiveInteractionMayHaveChanged. By default every unsaved edit counts, queued or not (an
    // editor that cannot tell never has one stepped over), except a kept change undo takes back.
    virtual bool hasLiveInteraction() const;
    // Stops the editor's background work for good when the workspace closes.
    virtual void close(std::function<void()> done) { done(); }

    // Something runs that must finish before the project may be moved to the Trash (an import, a
    // device mutation, a pending timeline mutation, a camera drag or rotation).
    virtual bool blocksProjectRemoval() const { return false; }
    // A save of this editor is in progress.
    virtual bool isSaving() const { return false; }
    // Busy in a way that makes the workspace unstable for an export (an import, an install).
    virtual bool isBusy() const { return false; }

protected:
    // Who wrote the document last adopted from outside (the registry's, unknown before any).
    WorkspaceOutsideWriter outsideWriter() const;
    // Hands `show`, on the main thread, what a failed save of the person's edit shows (see
    // presentedEditFailure): a save the project on disk moved past names the one writer of the
    // revisions it met, read from the package's journal off the window thread; any other failure
    // is handed over at once. `show` is dropped when `context` is destroyed first.
    // Tells the adoption of outside writes about a save loop of the editor: an adoption whose
    // saves wait for a newer outside write leaves the adopting to that write's adoption.
    void trackSaveLoop(const WorkspaceEditorSaveLoopBase& loop) { saveLoops_.push_back(&loop); }
    // Tells the registry's observer that showsKeptChange may have changed (the history offers
    // undo by it); an editor with kept changes calls this whenever what it shows changes.
    void noteKeptChangeMayHaveChanged() const;
    // Tells the registry's observer that hasLiveInteraction may have changed (the history offers
    // no step while one is open).
    void noteLiveInteractionMayHaveChanged() const;
    // A save of the editor met a newer write on disk and waits for its adoption (by default: a
    // tracked save loop is parked).
    virtual bool waitsForOutsideWrite() const;
    void presentFailedEdit(
        const QObject* context, const std::exception_ptr& failure,
        const scene::ProjectOperationFailure& fallback,
        std::function<void(std::optional<scene::ProjectOperationFailure>)> show) const;

private:
    friend class WorkspaceEditorRegistry;

    // Flushes, then adopts once nothing is left to save, flushing again (up to `rounds` times) for
    // edits made while the previous flush's saves ran. A newer adoption takes over from an older
    // one; saves that wait for a newer outside write leave the adopting to its adoption; nothing
    // waiting is ever dropped to adopt.
    void adoptOnceSaved(int rounds, std::uint64_t adoption);
    static constexpr int kAdoptionRounds = 1000;

    std::vector<const WorkspaceEditorSaveLoopBase*> saveLoops_;
    // Counts the adoptions of outside writes; the latest one adopts.
    std::uint64_t adoptions_ = 0;

    // The registry the editor is registered with, none before.
    const WorkspaceEditorRegistry* registry_ = nullptr;
    // Lets a deferred adoption find out that the editor is gone.
    std::shared_ptr<bool> editorAlive_ = std::make_shared<bool>(true);
};

}  // namespace mirel::workspace
