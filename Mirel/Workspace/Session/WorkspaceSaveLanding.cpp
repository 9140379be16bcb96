#include "Mirel/Workspace/Session/WorkspaceSaveLanding.h"

#include <utility>

#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/Operations/SceneMutationLanding.h"
#include "Mirel/Scene/Operations/SceneOperationPayload.h"

namespace mirel::workspace {

std::function<void()> landingSaveWork(std::function<void()> work, WorkspaceRebuildWork rebuild,
                                      std::shared_ptr<std::optional<WorkspaceSaveLanding>> landed,
                                      WorkspaceWriterOfRevision writerOfRevision) {
    return [work = std::move(work), rebuild = std::move(rebuild), landed = std::move(landed),
            writerOfRevision = std::move(writerOfRevision)] {
        const scene::SceneMutationLanding::Scope landing(
            [&](const scene::SceneDocument& loaded, std::int64_t heldRevision)
                -> std::optional<scene::SceneMutationLanding::Operations> {
                const std::function<void()> rebuilt = rebuild(loaded);
                if (!rebuilt)
                    return std::nullopt;
                std::optional<scene::SceneMutationLanding::Operations> operations =
                    scene::SceneMutationLanding::captured(loaded, rebuilt);
                // The store's own revision met by a request left behind it is no write from
                // outside: the editors are not reloaded for it, nor is a writer named.
                if (operations && loaded.revision > heldRevision)
                    // Read before this commit's receipt is written, under the project lock.
                    *landed = WorkspaceSaveLanding{
                        heldRevision, loaded.revision,
                        writerOfRevision ? writerOfRevision(heldRevision, loaded.revision)
                                         : WorkspaceOutsideWriter::unknown};
                return operations;
            });
        work();
    };
}

}  // namespace mirel::workspace
