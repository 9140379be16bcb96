#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "Mirel/Workspace/Session/WorkspaceEditor.h"

namespace mirel::scene {
struct SceneDocument;
}

namespace mirel::workspace {

// A save whose commit was built on a write from outside: the revision the store held, the
// revision on disk the commit was built on (which the store took before the commit) and who
// wrote it.
struct WorkspaceSaveLanding {
    std::int64_t previousRevision = 0;
    std::int64_t metRevision = 0;
    WorkspaceOutsideWriter writer = WorkspaceOutsideWriter::unknown;
};
// Who committed every revision of the project on disk after `after` up to `upTo`: their one
// writer, or undetermined when that cannot be shown; reads files.
using WorkspaceWriterOfRevision =
    std::function<WorkspaceOutsideWriter(std::int64_t after, std::int64_t upTo)>;

// The work of a save made on `document`: none when the edit's section cannot be read from it.
using WorkspaceRebuildWork = std::function<std::function<void()>(const scene::SceneDocument&)>;

// `work` (a save's commit through the workspace's coordinator) run so that it lands on a newer
// revision than the store's: inside the transaction, under the project lock, a project on disk
// that another process wrote since is not refused; the commit's operations are those that
// `rebuild`'s work commits on the document met (captured, not committed). `landed` hears what
// the commit met when it was built on a revision newer than the store held, its writer read by
// `writerOfRevision` over every revision from the store's to the one met (unknown without it), so
// that a writer is named only when all of them are of it. A document the edit cannot be made on
// refuses the commit as overtaken by that write, as before.
std::function<void()> landingSaveWork(std::function<void()> work, WorkspaceRebuildWork rebuild,
                                      std::shared_ptr<std::optional<WorkspaceSaveLanding>> landed,
                                      WorkspaceWriterOfRevision writerOfRevision);

}  // namespace mirel::workspace
