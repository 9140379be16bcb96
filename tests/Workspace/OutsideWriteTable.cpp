#include "Workspace/OutsideWriteTable.h"

#include <gtest/gtest.h>

#include "Mirel/Workspace/Session/WorkspaceDocumentStore.h"
#include "Mirel/Workspace/Session/WorkspaceEditor.h"
#include "Mirel/Workspace/Session/WorkspaceEditorRegistry.h"
#include "Mirel/Workspace/Session/WorkspaceFailurePresentation.h"
#include "Mirel/Workspace/Session/WorkspaceMutationIntentQueue.h"
#include "Mirel/Workspace/Session/WorkspaceSession.h"
#include "Repository/RepositoryTestLibrary.h"
#include "Workspace/WorkspaceEventLoop.h"

namespace mirel::workspace::testing {

void writeDocumentOutside(const repository::testing::RepositoryTestLibrary& library,
                          const std::string& projectID,
                          const std::function<scene::SceneDocument(scene::SceneDocument)>& change) {
    scene::SceneDocument document = change(library.documentOnDisk(projectID));
    document.revision += 1;
    library.addPackage(document);
}

std::function<void()> adoptFromDisk(WorkspaceSession& session,
                                    const repository::testing::RepositoryTestLibrary& library,
                                    const std::string& projectID) {
    return [&session, &library, projectID] {
        session.documentStore().synchronizeCanonical(library.documentOnDisk(projectID));
    };
}

void runOutsideWriteTable(const std::function<OutsideWriteRow()>& makeRow,
                          const std::function<void()>& releaseRow) {
    for (const OutsideWriteTiming timing :
         {OutsideWriteTiming::waitingForTheTurn, OutsideWriteTiming::committedAsTheWriteLands,
          OutsideWriteTiming::editedWhileTheWatchAdopts}) {
        for (const bool sameField : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "timing " << static_cast<int>(timing)
                                              << (sameField ? ", same field" : ", other field"));
            OutsideWriteRow row = makeRow();
            WorkspaceSession& session = *row.session;
            WorkspaceMutationIntentQueue& queue = session.mutationQueue();
            const std::int64_t before = session.documentStore().revision();
            switch (timing) {
                case OutsideWriteTiming::waitingForTheTurn: {
                    std::optional<WorkspaceMutationTurn> heldTurn;
                    queue.acquireTurn([&](WorkspaceMutationTurn turn, std::exception_ptr) {
                        heldTurn = std::move(turn);
                    });
                    ASSERT_TRUE(waitUntil([&] { return heldTurn.has_value(); }));
                    row.edit(0);
                    // The adoption, in the turn the test holds, as the synchronisation does it.
                    row.writeOutside(sameField);
                    session.editors().setOutsideWriter(row.writer);
                    row.adopt();
                    row.editor->reloadAfterOutsideWrite();
                    heldTurn->release();
                    break;
                }
                case OutsideWriteTiming::committedAsTheWriteLands:
                    row.edit(0);
                    row.writeOutside(sameField);
                    break;
                case OutsideWriteTiming::editedWhileTheWatchAdopts: {
                    row.writeOutside(sameField);
                    int step = 0;
                    // Keeps editing, 10 ms apart, until the watch has adopted the write.
                    while (session.documentStore().revision() == before && step < 400) {
                        row.edit(step++);
                        spin(std::chrono::milliseconds(10));
                    }
                    ASSERT_GT(session.documentStore().revision(), before);
                    break;
                }
            }
            EXPECT_TRUE(waitUntil([&] {
                return !row.editor->hasUnsavedEdits() && !queue.isPerforming() &&
                       row.settled(sameField);
            }));
            const std::optional<std::string> message = row.failureMessage();
            if (sameField) {
                EXPECT_EQ(message, changedAlsoByFailure(row.writer).message);
            } else {
                EXPECT_FALSE(message) << *message;
            }
            releaseRow();
        }
    }
}

}  // namespace mirel::workspace::testing
