/*
 * Drives single-file export transactions on real folders: opening makes a staging folder beside
 * the destination, the test writes the staged file, and commit moves it into place or discard
 * drops it. Several tests alter the destination or its parent between opening and commit, since
 * the transaction must notice that what it saw on opening has changed. The last two tests fork
 * child processes to leave staging behind or keep it in use, then check which folders the journal
 * lets a sweep remove. They point the journal at a temporary folder and must reset it at the end,
 * because that setting is static.
 */
#include "Mirel/Render/Transactions/RenderOutputTransaction.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <system_error>

#include "Mirel/Render/Transactions/RenderDirectoryTransaction.h"
#include "Mirel/Render/Transactions/RenderStagingJournal.h"
#include "Mirel/Render/Transactions/RenderStagingNames.h"
#include "Mirel/Support/FileOperationFaults.h"
#include "Render/Transactions/RenderTransactionTestFolders.h"

namespace mirel::render {
namespace {

using Code = scene::ProjectOperationFailure::Code;
using testing::entryNames;
using testing::failureCode;
using testing::readText;
using testing::writeText;

class RenderOutputTransactionTest : public ::testing::Test {
protected:
    testing::RenderTransactionTestFolders folders;
    // Tests may point this elsewhere before calling open(), which reads it at each call.
    std::filesystem::path destination = folders.exports / "Launch.mp4";

    RenderOutputTransaction open(bool allowsOverwrite) {
        return RenderOutputTransaction(destination, folders.package, allowsOverwrite);
    }
};

TEST_F(RenderOutputTransactionTest, CommitMovesTheStagedFileOntoAnAbsentName) {
    auto transaction = open(false);
    // The staged file already bears its final name inside a staging folder of its own, so two
    // exports never need to share a staged path.
    EXPECT_EQ(transaction.stagedURL().filename(), "Launch.mp4");
    EXPECT_EQ(transaction.stagingDirectoryURL().parent_path(), folders.exports);
    EXPECT_FALSE(std::filesystem::exists(destination));
    writeText(transaction.stagedURL(), "movie");

    EXPECT_EQ(transaction.commit(), destination);
    EXPECT_EQ(readText(destination), "movie");
    EXPECT_EQ(entryNames(folders.exports), std::vector<std::string>{"Launch.mp4"});
}

TEST_F(RenderOutputTransactionTest, AnExistingFileIsKeptUnlessOverwritingIsAllowed) {
    writeText(destination, "old");
    EXPECT_EQ(failureCode([&] { open(false); }), Code::destinationConflict);
    // A refused opening must not leave a staging folder next to the file it declined to replace.
    EXPECT_EQ(entryNames(folders.exports), std::vector<std::string>{"Launch.mp4"});

    auto transaction = open(true);
    writeText(transaction.stagedURL(), "new");
    transaction.commit();
    EXPECT_EQ(readText(destination), "new");
    EXPECT_EQ(entryNames(folders.exports), std::vector<std::string>{"Launch.mp4"});
}

TEST_F(RenderOutputTransactionTest, RefusesDestinationsInsideOrLinkedIntoThePackage) {
    // By its text, a path through this link lies in the export folder; only resolving the link
    // shows that it ends in the package.
    std::filesystem::create_symlink(folders.package / "Assets", folders.exports / "linked");
    const std::vector<std::filesystem::path> inside{
        folders.package / "out.png", folders.package / "Assets" / "out.png",
        folders.exports / "linked" / "out.png", folders.package};
    for (const auto& path : inside) {
        SCOPED_TRACE(path);
        // Caught by hand rather than through failureCode, because the message shown to the person
        // is checked as well as the code.
        try {
            RenderOutputTransaction(path, folders.package, true);
            ADD_FAILURE() << "accepted";
        } catch (const scene::ProjectOperationFailure& failure) {
            EXPECT_EQ(failure.code, Code::permissionDenied);
            EXPECT_EQ(failure.message, "The export cannot be saved inside the project itself.");
        }
    }
    // Refusal has to come before staging is created, or the package would now hold a staging
    // folder.
    EXPECT_EQ(entryNames(folders.package), std::vector<std::string>{"Assets"});
}

TEST_F(RenderOutputTransactionTest, RefusesUnusableDestinations) {
    writeText(folders.exports / "target.png", "x");
    std::filesystem::create_symlink(folders.exports / "target.png", folders.exports / "link.png");
    std::filesystem::create_directory(folders.exports / "folder.png");
    struct Case {
        std::filesystem::path destination;
        std::filesystem::path package;
        Code expected;
    };
    // Overwriting is allowed in each case, so no refusal stems from the flag. The last case has a
    // usable destination but names a package that was not created, which is why it alone expects
    // projectUnreadable.
    const std::vector<Case> cases{
        {folders.exports / "link.png", folders.package, Code::permissionDenied},
        {folders.exports / "folder.png", folders.package, Code::permissionDenied},
        {folders.exports / "missing" / "out.png", folders.package, Code::permissionDenied},
        {"relative/out.png", folders.package, Code::permissionDenied},
        {folders.exports / "out.png", folders.root.path() / "Gone.mirel", Code::projectUnreadable},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.destination);
        EXPECT_EQ(
            failureCode([&] { RenderOutputTransaction(entry.destination, entry.package, true); }),
            entry.expected);
    }
    // The refused link must not have been written through to its target.
    EXPECT_EQ(readText(folders.exports / "target.png"), "x");
}

TEST_F(RenderOutputTransactionTest, RefusesAReadOnlyFolderAndCleansUpAFailedOpening) {
    // The superuser writes into folders without write permission, so it gets a read-only
    // volume instead where it may mount one.
    std::optional<testing::ScopedSmallVolume> volume;
    if (::geteuid() == 0) {
        volume.emplace(folders.root.path() / "Locked", "size=64k,ro");
        if (!volume->mounted()) {
            GTEST_SKIP() << "no read-only folder can be made here";
        }
        // From here open() aims at the read-only volume, so the expectation below serves both
        // branches.
        destination = folders.root.path() / "Locked" / "Launch.mp4";
    } else {
        // Read and execute let the folder be listed and entered, but without write permission no
        // staging folder can be made in it.
        std::filesystem::permissions(folders.exports, std::filesystem::perms::owner_read |
                                                          std::filesystem::perms::owner_exec);
    }
    EXPECT_EQ(failureCode([&] { open(true); }), Code::permissionDenied);
    // The second half needs a writable export folder, so that the injected error is the only
    // reason for its opening to fail.
    std::filesystem::permissions(folders.exports, std::filesystem::perms::owner_all);

    destination = folders.exports / "Launch.mp4";
    {
        // A full disk is not a refusal of the destination: it comes out as std::system_error
        // instead of a ProjectOperationFailure.
        support::ScopedFileOperationFault fault(support::FileOperationStep::createDirectory, 0,
                                                ENOSPC);
        EXPECT_THROW(open(false), std::system_error);
    }
    EXPECT_TRUE(std::filesystem::is_empty(folders.exports));
}

TEST_F(RenderOutputTransactionTest, AFileThatAppearsAfterOpeningSurvivesTheCommit) {
    // The flag makes no difference here: permission to overwrite covers the file seen on opening,
    // and there was none.
    for (const bool allowsOverwrite : {false, true}) {
        SCOPED_TRACE(allowsOverwrite);
        auto transaction = open(allowsOverwrite);
        writeText(transaction.stagedURL(), "new");
        writeText(destination, "someone else's");
        EXPECT_EQ(failureCode([&] { transaction.commit(); }), Code::destinationConflict);
        EXPECT_EQ(readText(destination), "someone else's");
        transaction.discard();
        EXPECT_EQ(entryNames(folders.exports), std::vector<std::string>{"Launch.mp4"});
        // Without this the second pass would open onto an existing file and test a replacement
        // instead of an appearance.
        std::filesystem::remove(destination);
    }
}

TEST_F(RenderOutputTransactionTest, AFileReplacedAfterOpeningIsNotOverwritten) {
    writeText(destination, "old");
    auto transaction = open(true);
    writeText(transaction.stagedURL(), "new");
    // Written beside it first, so that the replacement cannot reuse the old file's inode.
    writeText(folders.exports / "replacement", "replacement");
    std::filesystem::rename(folders.exports / "replacement", destination);
    EXPECT_EQ(failureCode([&] { transaction.commit(); }), Code::destinationConflict);
    EXPECT_EQ(readText(destination), "replacement");

    // A file that has vanished counts as a change too: the commit does not simply fill the empty
    // name. Calling commit again also shows that a refused commit leaves the transaction open.
    std::filesystem::remove(destination);
    EXPECT_EQ(failureCode([&] { transaction.commit(); }), Code::destinationConflict);
    transaction.discard();
}

TEST_F(RenderOutputTransactionTest, AParentFolderReplacedAfterOpeningFailsTheCommit) {
    auto transaction = open(false);
    writeText(transaction.stagedURL(), "new");
    // The staging folder travels with the renamed parent, while the path the transaction was given
    // now leads to a different, empty folder.
    std::filesystem::rename(folders.exports, folders.root.path() / "Moved");
    std::filesystem::create_directory(folders.exports);
    // The code differs from the conflicts above because the parent folder changed, not the file in
    // it.
    EXPECT_EQ(failureCode([&] { transaction.commit(); }), Code::permissionDenied);
    EXPECT_TRUE(std::filesystem::is_empty(folders.exports));
}

TEST_F(RenderOutputTransactionTest, AFailedMoveKeepsTheOldFileAndDiscardCleansUp) {
    writeText(destination, "old");
    auto transaction = open(true);
    writeText(transaction.stagedURL(), "new");
    {
        support::ScopedFileOperationFault fault(support::FileOperationStep::rename, 0, ENOSPC);
        try {
            transaction.commit();
            ADD_FAILURE() << "committed";
        } catch (const std::system_error& error) {
            // The system's own error number must reach the caller unchanged, so that a full disk
            // can be told from other failures.
            EXPECT_EQ(error.code().value(), ENOSPC);
        }
    }
    EXPECT_EQ(readText(destination), "old");
    transaction.discard();
    EXPECT_EQ(entryNames(folders.exports), std::vector<std::string>{"Launch.mp4"});
    // Its staging folder gone, a second discard cannot tell the folder is still its own.
    EXPECT_EQ(failureCode([&] { transaction.discard(); }), Code::permissionDenied);
}

// What killed exports of either kind left beside their destinations goes at the next export to
// that folder and at the next start; a folder that only looks like staging, and the staging of
// an export still running, stay.
TEST_F(RenderOutputTransactionTest, StagingKilledExportsLeftIsRemovedOnlyWhenRecordedAsOurs) {
    const mirel::testing::TemporaryDirectory journal;
    RenderStagingJournal::setFolder(journal.path() / "Staging");
    const std::filesystem::path sequence = folders.exports / "Frames";
    // Leaves the staging of one file export and one sequence export behind. The child ends through
    // _exit, which runs no destructors, so neither transaction gets to clean up, just as when a
    // process is killed. Waiting for the child makes sure that it has ended before a sweep looks
    // at its staging.
    const auto killedExport = [&] {
        const pid_t child = ::fork();
        if (child == 0) {
            auto file = RenderOutputTransaction(destination, folders.package, false);
            writeText(file.stagedURL(), "half");
            RenderDirectoryTransaction frames(sequence, folders.package, false);
            writeText(frames.stagedURL() / "frame-0001.png", "half");
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    };
    // Has the full form of a staging name but no journal entry, and the missing entry is what must
    // save it.
    const std::string lookalike = ".Launch.mp4.mirel-staging-00000000-0000-4000-8000-000000000000";
    std::filesystem::create_directory(folders.exports / lookalike);
    std::filesystem::create_directory(folders.exports / ".Launch.mp4.unrelated");
    const std::vector<std::string> kept{lookalike, ".Launch.mp4.unrelated"};

    // The next export to the folder.
    killedExport();
    // Four entries: the two kept folders, the file export's staging folder and the sequence's
    // staged folder.
    EXPECT_EQ(entryNames(folders.exports).size(), kept.size() + 2);
    {
        // Opening sweeps the whole folder: the sequence's leftover goes as well, although it
        // belongs to another destination. Four entries become three, the two kept ones and this
        // export's own staging.
        auto running = open(false);
        const std::string runningName = running.stagingDirectoryURL().filename().string();
        // The order matters in this comparison; the lookalike's zeros sort ahead of the running
        // export's generated id.
        EXPECT_EQ(entryNames(folders.exports),
                  (std::vector<std::string>{lookalike, runningName, ".Launch.mp4.unrelated"}));
        // Another export's sweep leaves the running one's staging alone.
        RenderStagingNames::removeAbandoned(sequence);
        EXPECT_EQ(entryNames(folders.exports).size(), kept.size() + 1);
        running.discard();
    }
    EXPECT_EQ(entryNames(folders.exports), kept);

    // The next start.
    killedExport();
    EXPECT_EQ(entryNames(folders.exports).size(), kept.size() + 2);
    // No export is opened this time: the journal's entries alone must lead the sweep to both
    // leftovers.
    RenderStagingJournal::removeAbandoned(std::nullopt);
    EXPECT_EQ(entryNames(folders.exports), kept);
    // Entries go together with the staging they name, so the journal does not grow with each
    // killed export.
    EXPECT_TRUE(std::filesystem::is_empty(journal.path() / "Staging"));
    // The temporary folder is deleted when this test ends, so later tests in the process must not
    // go on using it.
    RenderStagingJournal::setFolder(std::nullopt);
}

// The journal proves no more than it names: an entry naming a folder without a staging name, a
// link bearing one, or the staging of an export another process still runs, removes nothing.
TEST_F(RenderOutputTransactionTest, AJournalEntryRemovesOnlyAnEndedExportsOwnStaging) {
    const mirel::testing::TemporaryDirectory journal;
    const std::filesystem::path entries = journal.path() / "Staging";
    RenderStagingJournal::setFolder(entries);
    const std::string staged = ".Launch.mp4.mirel-staging-00000000-0000-4000-8000-000000000001";
    std::filesystem::create_directory(folders.exports / "Mine");
    writeText(folders.exports / "Mine" / "keep", "person's");
    // The link's name passes for staging, but following it would delete the person's folder behind
    // it.
    std::filesystem::create_directory_symlink(folders.exports / "Mine", folders.exports / staged);
    std::filesystem::create_directories(entries);
    // Forges a journal entry: the index becomes the last digit of the entry's file name, so 2
    // gives a name ending in 0002.staging, and the content is the named path as plain text.
    const auto entry = [&](int index, const std::filesystem::path& named) {
        writeText(
            entries / ("00000000-0000-4000-8000-00000000000" + std::to_string(index) + ".staging"),
            named.string());
    };
    entry(1, folders.exports / "Mine");
    entry(2, folders.exports / staged);
    // The last part looks like a staging name, but a relative path would depend on the working
    // directory of whichever process sweeps.
    entry(3, "relative/.x.mirel-staging-00000000-0000-4000-8000-000000000002");

    // An export running in another process holds its entry.
    int ready[2];
    // Two pipes keep the processes in step: the child reports on ready that its export is staged,
    // then waits on release until the parent has swept.
    int release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        auto running =
            RenderOutputTransaction(folders.exports / "Other.mp4", folders.package, false);
        writeText(running.stagedURL(), "half");
        char byte = 1;
        [[maybe_unused]] auto wrote = ::write(ready[1], &byte, 1);
        // Blocks here with the transaction still open, which keeps the export running during the
        // parent's sweeps.
        [[maybe_unused]] auto got = ::read(release[0], &byte, 1);
        ::_exit(0);
    }
    char byte = 0;
    // Without this wait the listing below could be taken before the child has made its staging
    // folder.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    const std::vector<std::string> before = entryNames(folders.exports);
    // Both sweeps are tried against the live export: the one over the whole journal and the one
    // for the destination's folder.
    RenderStagingJournal::removeAbandoned(std::nullopt);
    RenderStagingNames::removeAbandoned(folders.exports / "Other.mp4");
    EXPECT_EQ(entryNames(folders.exports), before);
    EXPECT_EQ(readText(folders.exports / "Mine" / "keep"), "person's");
    EXPECT_EQ(::write(release[1], &byte, 1), 1);
    int status = 0;
    // The child must have ended before the next sweep, or its export would still count as running.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    for (int descriptor : {ready[0], ready[1], release[0], release[1]}) {
        ::close(descriptor);
    }
    // Its export ended without removing its staging (as a kill would): the next sweep takes it.
    RenderStagingJournal::removeAbandoned(std::nullopt);
    // Three entries become two: the child's staging goes, while the person's folder and the link
    // to it stay.
    EXPECT_EQ(entryNames(folders.exports).size(), before.size() - 1);
    EXPECT_EQ(readText(folders.exports / "Mine" / "keep"), "person's");
    RenderStagingJournal::setFolder(std::nullopt);
}

}  // namespace
}  // namespace mirel::render
