#include "Workspace/OutsideWriteTable.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string_view>
#include <vector>

#include "Mirel/Repository/FileProjectRepository.h"
#include "Mirel/Repository/Library/ProjectLockManager.h"
#include "Mirel/Scene/Document/SceneDocumentCodec.h"
#include "Mirel/Support/Log.h"

#include "Mirel/Workspace/Session/WorkspaceDocumentStore.h"
#include "Mirel/Workspace/Session/WorkspaceEditor.h"
#include "Mirel/Workspace/Session/WorkspaceEditorRegistry.h"
#include "Mirel/Workspace/Session/WorkspaceFailurePresentation.h"
#include "Mirel/Workspace/Session/WorkspaceMutationIntentQueue.h"
#include "Mirel/Workspace/Session/WorkspaceSession.h"
#include "Repository/RepositoryTestLibrary.h"
#include "Workspace/OutsideWriteStream.h"
#include "Workspace/WorkspaceEventLoop.h"

namespace mirel::workspace::testing {

std::int64_t writeDocumentOutside(
    const repository::testing::RepositoryTestLibrary& library, const std::string& projectID,
    const std::function<scene::SceneDocument(scene::SceneDocument)>& change) {
    repository::FileProjectRepository writer(library.root());
    const support::FileLock lock = writer.locks().lockProject(projectID, {});
    scene::SceneDocument document = change(library.documentOnDisk(projectID));
    document.revision += 1;
    // Replaced whole, so a reader never meets half a file.
    const std::filesystem::path file = library.packagePath(projectID) / "project.json";
    const std::filesystem::path written = file.string() + ".outside";
    {
        std::ofstream stream(written, std::ios::binary | std::ios::trunc);
        stream << scene::SceneDocumentCodec().encode(document);
    }
    std::filesystem::rename(written, file);
    return document.revision;
}

std::function<void()> adoptFromDisk(WorkspaceSession& session,
                                    const repository::testing::RepositoryTestLibrary& library,
                                    const std::string& projectID) {
    return [&session, &library, projectID] {
        session.documentStore().synchronizeCanonical(library.documentOnDisk(projectID));
    };
}

namespace {

// Counts the adoptions an editor gave up because its flush reported done while a save was still
// to come: such an editor shows a document it never adopted.
class AbandonedAdoptions {
public:
    AbandonedAdoptions() {
        previous_ = support::setLogSink(
            [this](support::LogLevel level, std::string_view area, std::string_view message) {
                if (message.find("not adopted while the editor's saves do not settle") !=
                    std::string_view::npos)
                    ++count;
                if (previous_)
                    previous_(level, area, message);
                else if (level >= support::LogLevel::warning)
                    std::cerr << "mirel[" << area << "] " << message << '\n';
            });
    }
    ~AbandonedAdoptions() { support::setLogSink(std::move(previous_)); }
    std::atomic<int> count = 0;

private:
    support::LogSink previous_;
};

}  // namespace

namespace {

void runOutsideWriteRows(const std::function<OutsideWriteRow()>& makeRow,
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
                EXPECT_EQ(message,
                          row.conflictMessage.value_or(changedAlsoByFailure(row.writer).message));
            } else {
                EXPECT_FALSE(message) << *message;
            }
            releaseRow();
        }
    }
    // A drag held across the other writer's write: the package watch adopts the write while the
    // drag goes on, and the drag is saved once, when it is let go (or the window closes while it
    // is held), from the section the person saw when it began (the store's revision counts every
    // commit: one write, one save).
    struct DragCase {
        bool sameField;
        bool closesTheWindow;
    };
    for (const DragCase drag :
         {DragCase{false, false}, DragCase{true, false}, DragCase{false, true}}) {
        const bool sameField = drag.sameField;
        OutsideWriteRow row = makeRow();
        if (row.dragTo && (row.dragHeldByTheEditor || !drag.closesTheWindow)) {
            SCOPED_TRACE(drag.closesTheWindow ? "a drag held across a write as the window closes"
                         : sameField
                             ? "a drag held across the other writer's write of its field"
                             : "a drag held across the other writer's write of another field");
            WorkspaceSession& session = *row.session;
            const auto writeOutside =
                row.writeOutsideOfTheDrag ? row.writeOutsideOfTheDrag : row.writeOutside;
            const auto settled = row.settledAfterTheDrag ? row.settledAfterTheDrag : row.settled;
            const std::int64_t before = session.documentStore().revision();
            row.dragTo(0);
            writeOutside(sameField);
            // Adopted, and whatever the adoption saved is saved.
            EXPECT_TRUE(waitUntil([&] {
                return session.documentStore().revision() > before &&
                       !session.mutationQueue().isPerforming() && !row.editor->isSaving();
            }));
            row.dragTo(1);
            row.dragTo(2);
            if (drag.closesTheWindow) {
                // The window closes with the drag held: its flush saves the drag.
                bool flushed = false;
                session.flushPendingBackgroundChanges([&flushed] { flushed = true; });
                EXPECT_TRUE(waitUntil([&] { return flushed; }));
            } else {
                row.endDrag();
            }
            EXPECT_TRUE(waitUntil([&] {
                return !row.editor->hasUnsavedEdits() && !session.mutationQueue().isPerforming() &&
                       settled(sameField);
            }));
            const std::optional<std::string> message = row.failureMessage();
            if (sameField) {
                EXPECT_EQ(message,
                          row.conflictMessage.value_or(changedAlsoByFailure(row.writer).message));
                EXPECT_LE(session.documentStore().revision(), before + 2);
            } else {
                EXPECT_FALSE(message) << *message;
                EXPECT_EQ(session.documentStore().revision(), before + 2) << "one drag, one save";
            }
        }
        releaseRow();
    }
    // A drag held while the other writer writes another field five times a second: every write
    // adopted during the drag leaves it open, and it is saved once, with nothing told.
    {
        OutsideWriteRow row = makeRow();
        if (row.dragTo && row.editOnDisk) {
            SCOPED_TRACE("a drag held across writes of another field five times a second");
            WorkspaceSession& session = *row.session;
            // The dragged value is on disk.
            const std::function<bool()> dragOnDisk =
                row.settledAfterTheDrag ? [&row] { return row.settledAfterTheDrag(false); }
                                        : row.editOnDisk;
            const std::int64_t before = session.documentStore().revision();
            std::vector<int> taken;
            {
                const auto writeOutside =
                    row.writeOutsideOfTheDrag ? row.writeOutsideOfTheDrag : row.writeOutside;
                OutsideWriteStream stream(std::chrono::milliseconds(200), [writeOutside](int) {
                    writeOutside(false);
                    return true;
                });
                std::int64_t seen = before;
                for (int step = 0; step < 3; ++step) {
                    // Each step of the drag follows another adopted write, and whatever its
                    // adoption saved.
                    EXPECT_TRUE(waitUntil([&] {
                        return step == 0 ||
                               (session.documentStore().revision() > seen &&
                                !session.mutationQueue().isPerforming() && !row.editor->isSaving());
                    }));
                    seen = session.documentStore().revision();
                    row.dragTo(step);
                }
                row.endDrag();
                stream.stop();
                taken = stream.taken();
            }
            const std::int64_t expected = before + std::int64_t(taken.size()) + 1;
            EXPECT_TRUE(waitUntil([&] {
                return !row.editor->hasUnsavedEdits() && !session.mutationQueue().isPerforming() &&
                       dragOnDisk() && session.documentStore().revision() >= expected;
            }));
            EXPECT_EQ(session.documentStore().revision(), expected) << "one drag, one save";
            const std::optional<std::string> message = row.failureMessage();
            EXPECT_FALSE(message) << *message;
        }
        releaseRow();
    }
    // Another field written five times a second while the person edits.
    OutsideWriteRow row = makeRow();
    if (!row.editOnDisk) {
        releaseRow();
        return;
    }
    SCOPED_TRACE("another field written five times a second");
    WorkspaceSession& session = *row.session;
    {
        OutsideWriteStream stream(std::chrono::milliseconds(200), [&row](int) {
            row.writeOutside(false);
            return true;
        });
        for (int step = 0; step < 5; ++step) {
            // Each edit meets another write of the stream, and lands while the stream still
            // writes: it runs until the test ends it, so an edit held back until then never lands.
            ASSERT_TRUE(waitUntil([&] { return stream.taken().size() > std::size_t(step); }));
            row.edit(step);
            EXPECT_TRUE(waitUntil(row.editOnDisk))
                << "edit " << step << " unsaved " << row.editor->hasUnsavedEdits() << " failure "
                << row.failureMessage().value_or("none");
        }
    }
    EXPECT_TRUE(waitUntil([&] {
        return !row.editor->hasUnsavedEdits() && !session.mutationQueue().isPerforming() &&
               row.editOnDisk();
    }));
    const std::optional<std::string> message = row.failureMessage();
    EXPECT_FALSE(message) << *message;
    releaseRow();
}

}  // namespace

void runOutsideWriteTable(const std::function<OutsideWriteRow()>& makeRow,
                          const std::function<void()>& releaseRow) {
    AbandonedAdoptions abandoned;
    runOutsideWriteRows(makeRow, releaseRow);
    EXPECT_EQ(abandoned.count, 0) << "an editor gave up adopting an outside write";
}

}  // namespace mirel::workspace::testing
