#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Workspace/Session/WorkspaceEditor.h"

namespace mirel::repository::testing {
class RepositoryTestLibrary;
}

namespace mirel::workspace {
class WorkspaceSession;
}  // namespace mirel::workspace

namespace mirel::workspace::testing {

// When the other writer's commit meets the person's edit: the edit waits for the commit turn
// while the write is adopted; the edit is committed just as the write lands (the package watch
// adopts it); the person keeps editing while the watch adopts the write.
enum class OutsideWriteTiming {
    waitingForTheTurn,
    committedAsTheWriteLands,
    editedWhileTheWatchAdopts
};

// One editor's row of the table of outside writes.
struct OutsideWriteRow {
    WorkspaceSession* session = nullptr;
    WorkspaceEditor* editor = nullptr;
    // The person's edit, committed; `step` counts the edits of one run from 0 (a later step sets
    // another value of the same field; `settled` checks the last).
    std::function<void(int step)> edit;
    // Installs the project on disk in the document store, as the synchronisation does.
    std::function<void()> adopt;
    // The other writer's commit of the same section, of the field the person edits or another.
    std::function<void(bool sameField)> writeOutside;
    // The project on disk and the editor show the outcome: the person's field and the other
    // writer's both there (another field), or the other writer's value (the same field).
    std::function<bool(bool sameField)> settled;
    // The message the editor shows, none without a failure.
    std::function<std::optional<std::string>()> failureMessage;
    // Who the person is told changed the field.
    WorkspaceOutsideWriter writer = WorkspaceOutsideWriter::unknown;
    // What the person is told of a same-field conflict, if not the session's "changed also by"
    // message naming `writer`.
    std::optional<std::string> conflictMessage;
    // The person's last edit is in the project on disk; with it the row also runs with the other
    // writer writing another field five times a second while the person edits.
    std::function<bool()> editOnDisk;
    // A slider or canvas drag of the person's field: `dragTo(step)` shows a value (the first step
    // begins the drag), `endDrag` lets go and commits it; `settled(false)` checks the last value
    // shown. With them the row also runs a drag held across the other writer's write of the
    // dragged field and of another, which the package watch adopts while the drag goes on, and a
    // drag held across writes of another field five times a second: one drag, one save.
    std::function<void(int step)> dragTo;
    std::function<void()> endDrag;
    // For a drag of another field than `edit`'s: the other writer's write of the dragged field
    // (`sameField`) or of another, and the outcome after the drag, as `writeOutside` and
    // `settled` are for the edit. Unset, the drag uses those.
    std::function<void(bool sameField)> writeOutsideOfTheDrag;
    std::function<bool(bool sameField)> settledAfterTheDrag;
    // The editor holds the drag, so closing the window saves it; false where another part (the
    // canvas) holds it until it is let go.
    bool dragHeldByTheEditor = true;
};

// Another program's write of the project on disk: `change` applied to the document there, at
// the next revision, holding the project's lock as every writer does (safe on any thread).
// Returns the revision written.
std::int64_t writeDocumentOutside(
    const repository::testing::RepositoryTestLibrary& library, const std::string& projectID,
    const std::function<scene::SceneDocument(scene::SceneDocument)>& change);
// The row's `adopt`: the store takes the document on disk.
std::function<void()> adoptFromDisk(WorkspaceSession& session,
                                    const repository::testing::RepositoryTestLibrary& library,
                                    const std::string& projectID);

// Runs the row for every timing and both fields, checking the outcome with gtest: another field
// stands beside the person's edit with no failure shown; the same field keeps the other writer's
// value and the person is told who changed it. A row with a slider drag holds it across the other
// writer's write of another field: both values stand, nothing is told. A row that says when its
// edit is on disk also
// edits five times while the other writer writes another field five times a second: each edit is
// on disk within a second, none is told as a conflict. No editor gives up adopting a write.
void runOutsideWriteTable(const std::function<OutsideWriteRow()>& makeRow,
                          const std::function<void()>& releaseRow);

}  // namespace mirel::workspace::testing
