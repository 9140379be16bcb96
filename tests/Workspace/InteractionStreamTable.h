#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Workspace/Session/WorkspaceEditor.h"

namespace mirel::workspace {
class WorkspaceSession;
}  // namespace mirel::workspace

namespace mirel::workspace::testing {

// One way the person changes a field of an editor: a value typed and committed, a slider drag or
// a canvas drag.
struct StreamInteraction {
    std::string name;
    // A value typed and committed at once (`show` then `commit` in one go); false for a drag,
    // which stays open from its first `show` to `commit`.
    bool typed = false;
    // Shows the person's step-th value; a drag begins with the first value shown after a commit.
    std::function<void(int step)> show;
    // Commits what was shown: Enter, Escape, the slider or the canvas let go.
    std::function<void()> commit;
    // `document` holds the person's step-th value.
    std::function<bool(const scene::SceneDocument&, int step)> holdsPersonValue;
    // The other writer's count-th write of the field the person changes (`sameField`) or of
    // another field of the same section; returns the revision it committed.
    std::function<std::int64_t(int count, bool sameField)> writeOutside;
    // `document` holds the other writer's count-th value of that field.
    std::function<bool(const scene::SceneDocument&, int count, bool sameField)> holdsOutsideValue;
};

// One editor's row of the table: its interactions (those it has) over a fresh workspace.
struct StreamTableRow {
    WorkspaceSession* session = nullptr;
    WorkspaceEditor* editor = nullptr;
    std::vector<StreamInteraction> interactions;
    // The project on disk.
    std::function<scene::SceneDocument()> documentOnDisk;
    // The editor shows the section as the project on disk holds it.
    std::function<bool()> showsTheProject;
    // The message the editor shows, none without a failure.
    std::function<std::optional<std::string>()> failureMessage;
    // Who the person is told changed the field.
    WorkspaceOutsideWriter writer = WorkspaceOutsideWriter::unknown;
    // What the person is told of a same-field conflict, if not the session's "changed also by"
    // message naming `writer`.
    std::optional<std::string> conflictMessage;
};

// Runs every interaction of the row against the other writer's write of another field and of the
// same field, landing before the interaction, while it is open (a drag held across the write's
// adoption; a typed value whose save waits for the turn the write is adopted in), as its save
// commits, and after its save: another field stands beside the person's value and nothing is
// told; the same field keeps the person's value where the person saw the write before the
// interaction, else the other writer's, and the person is told where the write met the open
// interaction or its save. Each interaction then
// runs against fifty writes of another field, one per adoption: every value the person commits
// is on disk by the end of the next write's adoption, a drag saves nothing while held and once
// when let go, and no revision the window committed lacks the other writer's value it met.
// Last, the interaction and writes of both fields interleave at random from fixed seeds (in the
// trace), drags held across writes: each commit is on disk or told with the other writer's value
// kept, and nothing of another field is erased.
void runInteractionStreamTable(const std::function<StreamTableRow()>& makeRow,
                               const std::function<void()>& releaseRow);

// Each typed interaction of the row on a simulated clock, against the other writer's writes of
// another field and then of the same field: the person commits a value every 700 ms while the
// other writer writes every 200 ms for 10 s, each step of 100 ms run until the workspace is idle.
// Every value the person commits is in the store within one simulated second, or told where a
// write of its field it had not seen met it (that write kept); no value of the other writer is
// overwritten, and nothing is told where nothing conflicts.
void runInteractionStreamClock(const std::function<StreamTableRow()>& makeRow,
                               const std::function<void()>& releaseRow);

}  // namespace mirel::workspace::testing
