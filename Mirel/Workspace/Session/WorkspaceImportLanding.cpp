/*
 * Wraps an import so that a landing scope around its run decides whether it may build on the
 * document it meets, and records the revision met in a shared slot. Once the import has succeeded,
 * the slot is handed to the queue, whose signal reaches the editors. The slot is written during
 * the run and read after it, so the order matters.
 */
#include "Mirel/Workspace/Session/WorkspaceImportLanding.h"

#include <utility>

#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/Operations/SceneMutationLanding.h"
#include "Mirel/Scene/Operations/SceneOperationPayload.h"
#include "Mirel/Workspace/Session/WorkspaceMutationIntentQueue.h"

namespace mirel::workspace {

std::function<void()> landingImportWork(std::function<void()> execute,
                                        WorkspaceImportKeepsSeen keepsSeen,
                                        std::shared_ptr<std::optional<WorkspaceSaveLanding>> landed,
                                        WorkspaceWriterOfRevision writerOfRevision) {
    return [execute = std::move(execute), keepsSeen = std::move(keepsSeen),
            landed = std::move(landed), writerOfRevision = std::move(writerOfRevision)] {
        *landed = std::nullopt;
        // Must exist before `execute()` and outlive it, as the lambda borrows the captures by
        // reference. With held revision 7 and loaded 9 the slot gets 7, 9 and the writer; with 7
        // and 7 it stays empty.
        const scene::SceneMutationLanding::Scope landing(
            [&](const scene::SceneDocument& loaded, std::int64_t heldRevision)
                -> std::optional<scene::SceneMutationLanding::Operations> {
                if (!keepsSeen(loaded))
                    return std::nullopt;
                // The store's own revision met by a request left behind it is no outside write.
                if (loaded.revision > heldRevision)
                    *landed = WorkspaceSaveLanding{
                        heldRevision, loaded.revision,
                        writerOfRevision ? writerOfRevision(heldRevision, loaded.revision)
                                         : WorkspaceOutsideWriter::unknown};
                // The import builds its one operation itself.
                return scene::SceneMutationLanding::Operations{};
            });
        execute();
    };
}

// An empty slot emits nothing, so an import that met no newer revision causes no signal.
void noteImportLanding(WorkspaceMutationIntentQueue& queue,
                       const std::optional<WorkspaceSaveLanding>& landed) {
    if (landed)
        queue.noteOutsideWriteLanded(landed->previousRevision, landed->metRevision, landed->writer);
}

}  // namespace mirel::workspace
