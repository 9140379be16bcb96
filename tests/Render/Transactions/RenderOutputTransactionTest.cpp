#include "Mirel/Render/Transactions/RenderOutputTransaction.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <system_error>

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
    std::filesystem::path destination = folders.exports / "Launch.mp4";

    RenderOutputTransaction open(bool allowsOverwrite) {
        return RenderOutputTransaction(destination, folders.package, allowsOverwrite);
    }
};

TEST_F(RenderOutputTransactionTest, CommitMovesTheStagedFileOntoAnAbsentName) {
    auto transaction = open(false);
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
    EXPECT_EQ(entryNames(folders.exports), std::vector<std::string>{"Launch.mp4"});

    auto transaction = open(true);
    writeText(transaction.stagedURL(), "new");
    transaction.commit();
    EXPECT_EQ(readText(destination), "new");
    EXPECT_EQ(entryNames(folders.exports), std::vector<std::string>{"Launch.mp4"});
}

TEST_F(RenderOutputTransactionTest, RefusesDestinationsInsideOrLinkedIntoThePackage) {
    std::filesystem::create_symlink(folders.package / "Assets", folders.exports / "linked");
    const std::vector<std::filesystem::path> inside{
        folders.package / "out.png", folders.package / "Assets" / "out.png",
        folders.exports / "linked" / "out.png", folders.package};
    for (const auto& path : inside) {
        SCOPED_TRACE(path);
        try {
            RenderOutputTransaction(path, folders.package, true);
            ADD_FAILURE() << "accepted";
        } catch (const scene::ProjectOperationFailure& failure) {
            EXPECT_EQ(failure.code, Code::permissionDenied);
            EXPECT_EQ(failure.message, "The export cannot be saved inside the project itself.");
        }
    }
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
        destination = folders.root.path() / "Locked" / "Launch.mp4";
    } else {
        std::filesystem::permissions(folders.exports, std::filesystem::perms::owner_read |
                                                          std::filesystem::perms::owner_exec);
    }
    EXPECT_EQ(failureCode([&] { open(true); }), Code::permissionDenied);
    std::filesystem::permissions(folders.exports, std::filesystem::perms::owner_all);

    destination = folders.exports / "Launch.mp4";
    {
        support::ScopedFileOperationFault fault(support::FileOperationStep::createDirectory, 0,
                                                ENOSPC);
        EXPECT_THROW(open(false), std::system_error);
    }
    EXPECT_TRUE(std::filesystem::is_empty(folders.exports));
}

TEST_F(RenderOutputTransactionTest, AFileThatAppearsAfterOpeningSurvivesTheCommit) {
    for (const bool allowsOverwrite : {false, true}) {
        SCOPED_TRACE(allowsOverwrite);
        auto transaction = open(allowsOverwrite);
        writeText(transaction.stagedURL(), "new");
        writeText(destination, "someone else's");
        EXPECT_EQ(failureCode([&] { transaction.commit(); }), Code::destinationConflict);
        EXPECT_EQ(readText(destination), "someone else's");
        transaction.discard();
        EXPECT_EQ(entryNames(folders.exports), std::vector<std::string>{"Launch.mp4"});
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

    std::filesystem::remove(destination);
    EXPECT_EQ(failureCode([&] { transaction.commit(); }), Code::destinationConflict);
    transaction.discard();
}

TEST_F(RenderOutputTransactionTest, AParentFolderReplacedAfterOpeningFailsTheCommit) {
    auto transaction = open(false);
    writeText(transaction.stagedURL(), "new");
    std::filesystem::rename(folders.exports, folders.root.path() / "Moved");
    std::filesystem::create_directory(folders.exports);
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
            EXPECT_EQ(error.code().value(), ENOSPC);
        }
    }
    EXPECT_EQ(readText(destination), "old");
    transaction.discard();
    EXPECT_EQ(entryNames(folders.exports), std::vector<std::string>{"Launch.mp4"});
    // Its staging folder gone, a second discard cannot tell the folder is still its own.
    EXPECT_EQ(failureCode([&] { transaction.discard(); }), Code::permissionDenied);
}

TEST_F(RenderOutputTransactionTest, AbandonedStagingFoldersAreRemovedByName) {
    auto transaction = open(false);
    writeText(transaction.stagedURL(), "half");
    std::filesystem::create_directory(folders.exports / ".Launch.mp4.unrelated");
    std::filesystem::create_directory(
        folders.exports / ".Other.mp4.mirel-staging-00000000-0000-4000-8000-000000000000");
    RenderStagingNames::removeAbandoned(destination);
    EXPECT_EQ(entryNames(folders.exports),
              (std::vector<std::string>{
                  ".Launch.mp4.unrelated",
                  ".Other.mp4.mirel-staging-00000000-0000-4000-8000-000000000000"}));
}

}  // namespace
}  // namespace mirel::render
