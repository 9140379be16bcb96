#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "Mirel/Workspace/Session/WorkspaceSaveLanding.h"

namespace mirel::scene {
struct SceneDocument;
}

namespace mirel::workspace {

class WorkspaceMutationIntentQueue;

// Whether `document` still holds what an import writes (a media slot, an image) as the person saw
// it. Called inside the import's transaction, off the main thread.
using WorkspaceImportKeepsSeen = std::function<bool(const scene::SceneDocument& document)>;

// `execute` (an import's use case) run so that it lands on a newer revision of the project on
// disk: inside the import's transaction, under the project lock, a document another writer moved
// past the expected revision is built on when `keepsSeen` accepts it; otherwise the import is
// refused as overtaken by that write and waits for its adoption. `landed` hears the revision met,
// with its writer read by `writerOfRevision` (unknown without it); a run forgets what an earlier
// refused run met.
std::function<void()> landingImportWork(std::function<void()> execute,
                                        WorkspaceImportKeepsSeen keepsSeen,
                                        std::shared_ptr<std::optional<WorkspaceSaveLanding>> landed,
                                        WorkspaceWriterOfRevision writerOfRevision);

// After an import's success: the write from outside it was built on (if any) is in the store, so
// the editors are told to show it before the import's editor shows its outcome.
void noteImportLanding(WorkspaceMutationIntentQueue& queue,
                       const std::optional<WorkspaceSaveLanding>& landed);

}  // namespace mirel::workspace
