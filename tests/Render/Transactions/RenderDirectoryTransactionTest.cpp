/*
 * Opens directory transactions on real folders, writes frames into the staged folder, and then
 * commits or discards, checking what is left on disk. The fixture supplies an export folder, a
 * project package and one destination that the tests share by name. Outcomes are read mostly from
 * the export folder's full listing, so a staging folder left behind fails a test just as wrong
 * frames do. Refused destinations are compared by failure code, while an injected rename error
 * comes out as std::system_error.
 */
#include "Mirel/Render/Transactions/RenderDirectoryTransaction.h"

#include <gtest/gtest.h>

#include <regex>

#include "Mirel/Support/FileOperationFaults.h"
#include "Render/Transactions/RenderTransactionTestFolders.h"

namespace mirel::render {
namespace {

using Code = scene::ProjectOperationFailure::Code;
using testing::entryNames;
using testing::failureCode;
using testing::readText;
using testing::writeText;

class RenderDirectoryTransactionTest : public ::testing::Test {
protected:
    // Must stay ahead of destination, whose initializer reads folders.exports; members are
    // initialized in declaration order.
    testing::RenderTransactionTestFolders folders;
    std::filesystem::path destination = folders.exports / "Frames";

    RenderDirectoryTransaction open(bool allowsOverwrite) {
        return RenderDirectoryTransaction(destination, folders.package, allowsOverwrite);
    }
};

TEST_F(RenderDirectoryTransactionTest, StagesInAHiddenSiblingAndRenamesItIntoPlace) {
    auto transaction = open(false);
    EXPECT_TRUE(std::regex_match(
        transaction.stagedURL().filename().string(),
        std::regex(
            R"(\.Frames\.mirel-sequence-[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12})")));
    // Staging beside the destination keeps the final rename within one directory, so frames need
    // no copying across volumes.
    EXPECT_EQ(transaction.stagedURL().parent_path(), folders.exports);
    writeText(transaction.stagedURL() / "frame-0000.png", "0");

    EXPECT_EQ(transaction.commit(), destination);
    EXPECT_EQ(entryNames(folders.exports), std::vector<std::string>{"Frames"});
    EXPECT_EQ(readText(destination / "frame-0000.png"), "0");
    transaction.discard();  // nothing staged any more: quietly nothing
    EXPECT_EQ(readText(destination / "frame-0000.png"), "0");
}

TEST_F(RenderDirectoryTransactionTest, AnExistingFolderIsKeptOrSwappedByTheOverwriteFlag) {
    std::filesystem::create_directory(destination);
    writeText(destination / "frame-0000.png", "old");
    // The conflict is reported on opening, before a single frame has been written.
    EXPECT_EQ(failureCode([&] { open(false); }), Code::destinationConflict);

    auto discarded = open(true);
    writeText(discarded.stagedURL() / "frame-0000.png", "discarded");
    discarded.discard();
    // Permission to overwrite does not touch the old folder until the commit: a discarded
    // transaction leaves it with its old frame.
    EXPECT_EQ(entryNames(folders.exports), std::vector<std::string>{"Frames"});
    EXPECT_EQ(readText(destination / "frame-0000.png"), "old");

    auto transaction = open(true);
    writeText(transaction.stagedURL() / "frame-0000.png", "new");
    transaction.commit();
    // The folder that was swapped out must not linger beside the new one under another name.
    EXPECT_EQ(entryNames(folders.exports), std::vector<std::string>{"Frames"});
    EXPECT_EQ(entryNames(destination), std::vector<std::string>{"frame-0000.png"});
    EXPECT_EQ(readText(destination / "frame-0000.png"), "new");
}

TEST_F(RenderDirectoryTransactionTest, RefusesThePackageAndWhatIsNotAFolder) {
    EXPECT_EQ(failureCode([&] {
                  // Overwriting is allowed here and the folder does not exist yet, so the refusal
                  // can only come from the location.
                  RenderDirectoryTransaction(folders.package / "Frames", folders.package, true);
              }),
              Code::permissionDenied);
    EXPECT_EQ(
        failureCode([&] { RenderDirectoryTransaction(folders.package, folders.package, true); }),
        Code::permissionDenied);
    writeText(destination, "a file");
    EXPECT_EQ(failureCode([&] { open(true); }), Code::permissionDenied);
    std::filesystem::remove(destination);
    std::filesystem::create_directory(folders.exports / "Real");
    // The link leads to a real folder and is refused all the same: the destination itself must be
    // a folder.
    std::filesystem::create_directory_symlink(folders.exports / "Real", destination);
    EXPECT_EQ(failureCode([&] { open(true); }), Code::permissionDenied);
    EXPECT_EQ(entryNames(folders.exports), (std::vector<std::string>{"Frames", "Real"}));
}

TEST_F(RenderDirectoryTransactionTest, ChangesBetweenOpeningAndCommitFailTheCommit) {
    // The destination is absent at this point, so the overwrite flag gives no claim on a folder
    // that turns up later.
    auto appeared = open(true);
    std::filesystem::create_directory(destination);
    writeText(destination / "mine.txt", "someone else's");
    EXPECT_EQ(failureCode([&] { appeared.commit(); }), Code::destinationConflict);
    appeared.discard();
    EXPECT_EQ(entryNames(destination), std::vector<std::string>{"mine.txt"});

    auto replaced = open(true);
    // Moved away rather than deleted, the old folder keeps its inode in use, so the new one at the
    // same path cannot pass for it.
    std::filesystem::rename(destination, folders.root.path() / "Elsewhere");
    std::filesystem::create_directory(destination);
    EXPECT_EQ(failureCode([&] { replaced.commit(); }), Code::destinationConflict);
    replaced.discard();
    EXPECT_EQ(entryNames(folders.exports), std::vector<std::string>{"Frames"});
}

TEST_F(RenderDirectoryTransactionTest, AFailedRenameLeavesTheDestinationAsItWas) {
    auto transaction = open(false);
    writeText(transaction.stagedURL() / "frame-0000.png", "0");
    {
        // The fault lasts only to the end of this block, so the discard below runs with working
        // file operations.
        support::ScopedFileOperationFault fault(support::FileOperationStep::rename, 0, EIO);
        EXPECT_THROW(transaction.commit(), std::system_error);
    }
    EXPECT_FALSE(std::filesystem::exists(destination));
    transaction.discard();
    EXPECT_TRUE(std::filesystem::is_empty(folders.exports));
}

}  // namespace
}  // namespace mirel::render
