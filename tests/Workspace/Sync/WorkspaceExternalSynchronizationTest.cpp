#include "Mirel/Workspace/Sync/WorkspaceExternalSynchronization.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>

#include "Mirel/Repository/Library/RepositoryFailures.h"
#include "Mirel/Scene/Background/SceneBackgroundProjection.h"
#include "Mirel/Scene/Document/SceneDocumentCodec.h"
#include "Mirel/Scene/Library/RefreshOpenProjectUseCase.h"
#include "Workspace/Sync/SyncTestWorkspace.h"

namespace mirel::workspace {
namespace {

using namespace std::chrono_literals;
using scene::ProjectOperationFailure;
using testing::spin;
using testing::SyncTestWorkspace;
using testing::waitUntil;

class WorkspaceExternalSynchronizationTest : public ::testing::Test {
protected:
    void SetUp() override {
        workspace.makeSynchronization();
        sync().start();
        ASSERT_TRUE(sync().isWatching());
    }

    WorkspaceExternalSynchronization& sync() { return *workspace.sync; }
    std::vector<std::string> externalEntries() const {
        std::vector<std::string> entries;
        for (const std::string& id : workspace.journal.recordedRequestIDs()) {
            if (id.starts_with("external_revision_")) {
                entries.push_back(id);
            }
        }
        return entries;
    }

    SyncTestWorkspace workspace;
};

// A file another program rewrote without a new revision (a command that wrote project.json
// itself, a text editor) is what the project holds: the window shows it, says once that the
// project was changed outside Mirel (never that it was not changed), and the next save is built on
// it.
TEST_F(WorkspaceExternalSynchronizationTest, AFileRewrittenWithoutANewRevisionIsAdoptedAndTold) {
    scene::SceneDocument rewritten = workspace.store->document();
    rewritten.metadata.name = "Rewritten in place";
    workspace.library.addPackage(rewritten);
    ASSERT_TRUE(waitUntil([&] { return sync().failure().has_value(); }));
    ASSERT_TRUE(workspace.waitUntilIdle());
    EXPECT_EQ(*sync().failure(), WorkspaceExternalSynchronization::changedOutsideNotice());
    EXPECT_FALSE(sync().failure()->projectUnchanged);
    EXPECT_EQ(workspace.store->document(), rewritten);
    EXPECT_EQ(workspace.reloadLog, (std::vector<std::string>{"camera", "background", "timeline"}));
    EXPECT_EQ(externalEntries(), std::vector<std::string>{"external_revision_0_rewrite_1"});

    // A second rewrite at the same revision is adopted too, under an entry of its own.
    rewritten.metadata.name = "Rewritten again";
    workspace.library.addPackage(rewritten);
    ASSERT_TRUE(waitUntil([&] { return workspace.store->document() == rewritten; }));
    ASSERT_TRUE(workspace.waitUntilIdle());
    EXPECT_EQ(externalEntries(), (std::vector<std::string>{"external_revision_0_rewrite_1",
                                                           "external_revision_0_rewrite_2"}));

    // The next save of the workspace starts from the adopted file and keeps what it holds.
    ASSERT_TRUE(workspace.commitInWorkspace(0.5).succeeded());
    EXPECT_EQ(workspace.store->revision(), 1);
    EXPECT_EQ(workspace.store->document().metadata.name, "Rewritten again");
    EXPECT_EQ(workspace.library.documentOnDisk(SyncTestWorkspace::kProjectID).metadata.name,
              "Rewritten again");
}

// A save that meets a file rewritten without a new revision before the window read it is built on
// the file: the rewrite is kept, the window shows both, and nothing is lost once the read follows.
TEST_F(WorkspaceExternalSynchronizationTest, ASaveMeetingAnUnreadInPlaceRewriteKeepsIt) {
    scene::SceneDocument rewritten = workspace.store->document();
    rewritten.metadata.name = "Rewritten in place";
    workspace.library.addPackage(rewritten);
    ASSERT_TRUE(workspace.commitInWorkspace(0.5).succeeded());
    ASSERT_TRUE(workspace.waitUntilIdle());
    const scene::SceneDocument onDisk =
        workspace.library.documentOnDisk(SyncTestWorkspace::kProjectID);
    EXPECT_EQ(onDisk.metadata.name, "Rewritten in place");
    EXPECT_EQ(scene::SceneBackgroundProjection::settings(onDisk).color.red, 0.5);
    EXPECT_EQ(workspace.store->document(), onDisk);
}

TEST_F(WorkspaceExternalSynchronizationTest, AdoptsANewerRevisionAndClearsAnEarlierFailure) {
    // Something shown before: the notice of a file rewritten in place.
    scene::SceneDocument rewritten = workspace.store->document();
    rewritten.metadata.name = "Rewritten in place";
    workspace.library.addPackage(rewritten);
    ASSERT_TRUE(waitUntil([&] { return sync().failure().has_value(); }));
    ASSERT_TRUE(workspace.waitUntilIdle());
    workspace.reloadLog.clear();

    int failureSignals = 0;
    QObject::connect(&sync(), &WorkspaceExternalSynchronization::failureChanged,
                     [&] { ++failureSignals; });
    const scene::SceneDocument written = workspace.writeOutside(0.25);
    ASSERT_EQ(written.revision, 1);
    ASSERT_TRUE(waitUntil([&] { return workspace.store->revision() == 1; }));
    ASSERT_TRUE(workspace.waitUntilIdle());

    EXPECT_EQ(workspace.store->document(), written);
    EXPECT_EQ(scene::SceneBackgroundProjection::settings(workspace.store->document()).color.red,
              0.25);
    EXPECT_EQ(externalEntries(),
              (std::vector<std::string>{"external_revision_0_rewrite_1", "external_revision_1"}));
    EXPECT_EQ(workspace.reloadLog, (std::vector<std::string>{"camera", "background", "timeline"}));
    EXPECT_EQ(workspace.timeline->shownRevision, 1);
    EXPECT_FALSE(sync().failure().has_value());
    EXPECT_EQ(failureSignals, 1);
}

TEST_F(WorkspaceExternalSynchronizationTest, TheWorkspacesOwnCommitIsNotAdoptedAgain) {
    const auto committed = workspace.commitInWorkspace(0.5);
    ASSERT_TRUE(committed.succeeded());
    ASSERT_EQ(workspace.store->revision(), 1);
    const std::vector<std::string> recorded = workspace.journal.recordedRequestIDs();

    // The commit's writes wake the watch; the synchronisation reads the same revision.
    ASSERT_TRUE(waitUntil([&] { return workspace.opening.openCount() >= 1; }));
    ASSERT_TRUE(workspace.waitUntilIdle());
    EXPECT_EQ(workspace.journal.recordedRequestIDs(), recorded);
    EXPECT_TRUE(externalEntries().empty());
    EXPECT_TRUE(workspace.reloadLog.empty());
    EXPECT_FALSE(sync().failure().has_value());
}

TEST_F(WorkspaceExternalSynchronizationTest, ADocumentTheEditorsCannotReadIsNotAdopted) {
    workspace.invalidRevisions = {1};
    workspace.writeOutside(0.25);
    ASSERT_TRUE(waitUntil([&] { return sync().failure().has_value(); }));
    ASSERT_TRUE(workspace.waitUntilIdle());
    EXPECT_EQ(*sync().failure(), WorkspaceExternalSynchronization::fallbackFailure());
    EXPECT_EQ(sync().failure()->message, "Mirel could not refresh the Agent's project changes.");
    EXPECT_EQ(workspace.store->revision(), 0);
    EXPECT_TRUE(externalEntries().empty());
    EXPECT_TRUE(workspace.reloadLog.empty());

    // Dismissing the alert clears it.
    sync().clearFailure();
    EXPECT_FALSE(sync().failure().has_value());
}

// A project file another program damaged is no failure of a window where nobody edits: it keeps
// its document and shows no alert (an edit there reports the damage), and a later good file is
// adopted.
TEST_F(WorkspaceExternalSynchronizationTest, ADamagedProjectFileRaisesNoAlertWhereNobodyEdits) {
    const std::size_t opensBefore = workspace.opening.openCount();
    repository::testing::RepositoryTestLibrary::writeText(
        workspace.library.packagePath(SyncTestWorkspace::kProjectID) / "project.json",
        "{\"schemaVersion\": 1, \"projectID\": ");
    ASSERT_TRUE(waitUntil([&] { return workspace.opening.openCount() > opensBefore; }));
    ASSERT_TRUE(workspace.waitUntilIdle());
    EXPECT_FALSE(sync().failure().has_value());
    EXPECT_EQ(workspace.store->revision(), 0);
    EXPECT_TRUE(workspace.reloadLog.empty());

    const auto committed = workspace.commitInWorkspace(0.5);
    ASSERT_FALSE(committed.succeeded());
    try {
        std::rethrow_exception(committed.failure());
    } catch (const ProjectOperationFailure& failure) {
        EXPECT_EQ(failure.message,
                  "The project file is damaged, so Mirel cannot change the project.");
    }
}

TEST_F(WorkspaceExternalSynchronizationTest, ABurstOfChangesStartsOneSynchronisationAfterTheLast) {
    std::vector<std::chrono::steady_clock::time_point> changes;
    for (int change = 0; change < 10; ++change) {
        if (change > 0) {
            spin(50ms);
        }
        sync().noteProjectChanged();
        changes.push_back(std::chrono::steady_clock::now());
    }
    ASSERT_TRUE(waitUntil([&] { return workspace.opening.openCount() >= 1; }));
    ASSERT_TRUE(workspace.waitUntilIdle());
    spin(300ms);

    const auto opens = workspace.opening.openTimes();
    ASSERT_FALSE(opens.empty());
    // The read comes at least the settle delay after the last change.
    EXPECT_GE(opens.back() - changes.back(), WorkspaceExternalSynchronization::kSettleDelay);
    std::chrono::steady_clock::duration longestGap{};
    for (std::size_t index = 1; index < changes.size(); ++index) {
        longestGap = std::max(longestGap, changes[index] - changes[index - 1]);
    }
    // Unless the machine stalled a change beyond the settle delay, the burst reads once per
    // longest settle it lasted, and once after its end.
    if (longestGap < WorkspaceExternalSynchronization::kSettleDelay) {
        const auto burst = changes.back() - changes.front();
        EXPECT_LE(opens.size(), 1u + static_cast<std::size_t>(
                                         burst / WorkspaceExternalSynchronization::kLongestSettle));
    }
}

TEST_F(WorkspaceExternalSynchronizationTest, StoppingCancelsASynchronisationWaitingForTheTurn) {
    bool holding = false;
    WorkspaceMutationTurn heldTurn;
    workspace.queue.acquireTurn([&](WorkspaceMutationTurn turn, std::exception_ptr) {
        heldTurn = std::move(turn);
        holding = true;
    });
    ASSERT_TRUE(holding);
    workspace.writeOutside(0.25);
    // Past the settle delay the synchronisation waits behind the holder.
    ASSERT_TRUE(waitUntil([&] { return sync().isSynchronizationPending(); }));
    spin(400ms);
    sync().stop();
    EXPECT_FALSE(sync().isWatching());
    heldTurn.release();
    ASSERT_TRUE(waitUntil([&] { return !workspace.queue.isPerforming(); }));
    spin(200ms);

    // It got the turn in its order, noticed the cancellation and gave the turn back unused; the
    // cancellation is not a failure to show.
    EXPECT_EQ(workspace.opening.openCount(), 0u);
    EXPECT_EQ(workspace.store->revision(), 0);
    EXPECT_TRUE(externalEntries().empty());
    EXPECT_FALSE(sync().failure().has_value());
}

TEST_F(WorkspaceExternalSynchronizationTest,
       ANewerChangeSupersedesASynchronisationWaitingForTheTurn) {
    bool holding = false;
    WorkspaceMutationTurn heldTurn;
    workspace.queue.acquireTurn([&](WorkspaceMutationTurn turn, std::exception_ptr) {
        heldTurn = std::move(turn);
        holding = true;
    });
    ASSERT_TRUE(holding);
    sync().noteProjectChanged();
    spin(400ms);  // the first synchronisation now waits for the turn
    workspace.writeOutside(0.75);
    spin(400ms);  // the second settles and queues behind the first
    heldTurn.release();

    ASSERT_TRUE(waitUntil([&] { return workspace.store->revision() == 1; }));
    ASSERT_TRUE(workspace.waitUntilIdle());
    EXPECT_EQ(externalEntries(), std::vector<std::string>{"external_revision_1"});
    EXPECT_FALSE(sync().failure().has_value());
}

// A writer that writes more often than the package settles: the read is put off by each write
// only up to the longest settle, so the workspace keeps up while the writer writes.
TEST_F(WorkspaceExternalSynchronizationTest, AWriterThatNeverPausesStillHasItsWritesAdopted) {
    std::int64_t adoptedWhileWriting = 0;
    for (int write = 0; write < 12; ++write) {
        workspace.writeOutside(0.05 * (write + 1));
        spin(100ms);
        adoptedWhileWriting = workspace.store->revision();
    }
    EXPECT_GE(adoptedWhileWriting, 4) << "the writes were adopted only once the writer stopped";
    ASSERT_TRUE(waitUntil([&] { return workspace.store->revision() == 12; }));
    ASSERT_TRUE(workspace.waitUntilIdle());
    EXPECT_FALSE(sync().failure().has_value());
}

// A commit that met a write on disk asks for it: the synchronisation reads at once, without the
// settle delay, and says when the write was adopted.
TEST_F(WorkspaceExternalSynchronizationTest, ACommitOvertakenByAWriteHasItAdoptedAtOnce) {
    int adoptions = 0;
    QObject::connect(&workspace.queue, &WorkspaceMutationIntentQueue::outsideWriteAdopted,
                     [&] { ++adoptions; });
    // Written without the watch seeing it, as a change the watch has not reported yet.
    sync().stop();
    workspace.writeOutside(0.25);
    sync().start();
    workspace.queue.requestOutsideWriteAdoption();
    // The events already due are handled, then the window's loop stands still: a read that waited
    // for the settle delay's timer would never start, one asked at once runs on its own thread.
    for (int pass = 0; pass < 5; ++pass)
        QCoreApplication::processEvents();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (workspace.opening.openCount() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GT(workspace.opening.openCount(), 0u) << "the read waited for the settle delay";
    ASSERT_TRUE(waitUntil([&] { return workspace.store->revision() == 1 && adoptions > 0; }));
}

TEST_F(WorkspaceExternalSynchronizationTest, DestroyingItWaitsForTheReadThatIsRunning) {
    // The read notices the cancellation and still takes a while to return: the repository and
    // the coordinator it uses must outlive it.
    std::atomic<bool> entered = false;
    std::atomic<bool> returned = false;
    workspace.opening.beforeOpen = [&](std::stop_token stop) {
        entered = true;
        while (!stop.stop_requested())
            std::this_thread::sleep_for(1ms);
        std::this_thread::sleep_for(100ms);
        returned = true;
    };
    workspace.writeOutside(0.25);
    ASSERT_TRUE(waitUntil([&] { return entered.load(); }));
    workspace.sync.reset();
    EXPECT_TRUE(returned);
}

TEST_F(WorkspaceExternalSynchronizationTest, ASealedQueueAdoptsNothing) {
    bool drained = false;
    workspace.queue.beginClosingAndDrain([&] { drained = true; });
    ASSERT_TRUE(drained);
    workspace.writeOutside(0.25);
    ASSERT_TRUE(waitUntil([&] { return sync().failure().has_value(); }));
    EXPECT_EQ(*sync().failure(), WorkspaceExternalSynchronization::fallbackFailure());
    EXPECT_EQ(workspace.store->revision(), 0);
    EXPECT_EQ(workspace.opening.openCount(), 0u);
}

// A package moved away while its project is open reads as a project that no longer exists, to the
// refresh and to an edit alike (never as an unsafe journal), so the window can offer the way back.
TEST_F(WorkspaceExternalSynchronizationTest, AMovedPackageReadsAsAProjectThatNoLongerExists) {
    std::filesystem::rename(workspace.library.packagePath(SyncTestWorkspace::kProjectID),
                            workspace.library.root().parent_path() / "moved-away.mirel");
    ASSERT_TRUE(waitUntil([&] { return sync().failure().has_value(); }));
    EXPECT_EQ(sync().failure()->code, ProjectOperationFailure::Code::projectNotFound);
    EXPECT_EQ(sync().failure()->message, "The selected project no longer exists.");

    const auto committed = workspace.commitInWorkspace(0.5);
    ASSERT_FALSE(committed.succeeded());
    try {
        std::rethrow_exception(committed.failure());
    } catch (const ProjectOperationFailure& failure) {
        EXPECT_EQ(failure, repository::RepositoryFailures::mutationProjectNotFound());
    }
    EXPECT_EQ(workspace.store->revision(), 0);
}

TEST(WorkspaceExternalSynchronizationWatchTest, APackageThatCannotBeWatchedIsFollowedSilently) {
    SyncTestWorkspace workspace;
    const std::filesystem::path missing = workspace.library.root() / "project_missing.mirel";
    for (const std::string& url : {std::string("file://") + missing.string() + "/",
                                   std::string("https://example.invalid/project.mirel")}) {
        workspace.makeSynchronization(url);
        workspace.sync->start();
        EXPECT_FALSE(workspace.sync->isWatching());
        EXPECT_FALSE(workspace.sync->failure().has_value());
        // Starting and stopping twice is harmless.
        workspace.sync->start();
        workspace.sync->stop();
        workspace.sync->stop();
    }
}

}  // namespace
}  // namespace mirel::workspace
