/*
 * Runs the file-backed conversation store against real files in a temporary directory. Saves go
 * through compareAndSwap, which takes a snapshot and the revision the caller believes is on disk,
 * and returns the snapshot as stored; load gives that snapshot back, or nothing when there is no
 * file. Several tests go around the store and write, link or remove the project's file directly,
 * then check which failure code the next call reports. A refused save must leave the earlier file
 * as it was.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "Conversation/ConversationFailureCode.h"
#include "Mirel/Conversation/Records/ProjectConversationRecordCoding.h"
#include "Mirel/Conversation/Service/FileProjectConversationStore.h"
#include "TestSupport/TestSupport.h"

namespace mirel::conversation {
namespace {

namespace fs = std::filesystem;
using Code = ProjectConversationFailure::Code;
using testing::failureCode;
const std::string kStoreProject = "project_store";

// The stream is a temporary, so it is flushed and closed when the statement ends; the next load
// sees the complete bytes. Opening it this way truncates whatever the file held.
void writeText(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

class FileProjectConversationStoreTest : public ::testing::Test {
protected:
    ::mirel::testing::TemporaryDirectory folder;
    // Members initialize in declaration order: root needs folder, and store needs root. The
    // directory is only named here, not created, which the first test relies on.
    fs::path root = folder.path() / "Conversations";
    FileProjectConversationStore store{root};
    ProjectConversationSnapshot empty =
        ProjectConversationSnapshot::empty(kStoreProject, std::chrono::system_clock::now());
};

TEST_F(FileProjectConversationStoreTest, LoadOfANewProjectCreatesNothing) {
    EXPECT_FALSE(store.load(kStoreProject));
    EXPECT_FALSE(fs::exists(root));
}

TEST_F(FileProjectConversationStoreTest, CompareAndSwapCountsRevisionsAndRefusesStaleWriters) {
    auto legacy = empty;
    // A snapshot that carries no revision is accepted where revision 0 is expected, and the stored
    // copy comes back numbered 1 and restamped from 1.3 to the current schema.
    legacy.storageRevision.reset();
    legacy.schemaVersion = {1, 3};
    const auto first = store.compareAndSwap(legacy, 0);
    EXPECT_EQ(first.storageRevision, 1U);
    EXPECT_EQ(first.schemaVersion, kCurrentConversationSchema);
    EXPECT_EQ(store.load(kStoreProject), first);
    // The file is now at revision 1, so a second writer that still expects 0 is refused.
    EXPECT_EQ(failureCode([&] { store.compareAndSwap(empty, 0); }), Code::sideStoreConflict);
    auto mismatched = first;
    // The expected revision 1 matches the file here, but the snapshot itself claims 7. Both have
    // to agree.
    mismatched.storageRevision = 7;
    EXPECT_EQ(failureCode([&] { store.compareAndSwap(mismatched, 1); }), Code::sideStoreConflict);
    EXPECT_EQ(store.load(kStoreProject)->storageRevision, 1U);
    EXPECT_EQ(store.compareAndSwap(first, 1).storageRevision, 2U);
}

// The store answers a load of an unchanged file from what it last read or wrote, yet sees every
// change of the file: another writer's (another Mirel process), one in place of the same size, a
// file that became unreadable, one removed.
TEST_F(FileProjectConversationStoreTest, ALoadSeesEveryChangeOfTheFile) {
    const auto first = store.compareAndSwap(empty, 0);
    EXPECT_EQ(store.load(kStoreProject), first);
    // A second store object shares nothing with the first but the directory, so it stands in for
    // another process. The first store last saw revision 1 and must notice revision 2.
    FileProjectConversationStore other{root};
    auto changed = first;
    changed.runtimeThreadID = "thread-other";
    const auto written = other.compareAndSwap(changed, 1);
    EXPECT_EQ(store.load(kStoreProject), written);
    // Rewritten in place, same length, by something that keeps the file.
    const fs::path file = store.conversationFile(kStoreProject);
    auto renamed = written;
    renamed.runtimeThreadID = "thread-again";
    std::string text = encodeConversationSnapshotText(renamed);
    // "thread-again" and "thread-other" are both 12 characters, so the file size cannot give the
    // change away.
    ASSERT_EQ(text.size(), fs::file_size(file));
    // Opening for both input and output overwrites from the first byte without truncating or
    // replacing the file.
    std::fstream(file, std::ios::in | std::ios::out | std::ios::binary) << text;
    EXPECT_EQ(store.load(kStoreProject)->runtimeThreadID, "thread-again");
    writeText(file, "{");
    EXPECT_EQ(failureCode([&] { store.load(kStoreProject); }), Code::sideStoreCorrupt);
    fs::remove(file);
    EXPECT_FALSE(store.load(kStoreProject));
}

TEST_F(FileProjectConversationStoreTest, RefusesFilesItCannotTrust) {
    fs::create_directories(root);
    const fs::path file = store.conversationFile(kStoreProject);
    const std::string valid = encodeConversationSnapshotText(empty);

    // An empty file is corrupt, unlike a missing one, which loads as nothing.
    writeText(file, "");
    EXPECT_EQ(failureCode([&] { store.load(kStoreProject); }), Code::sideStoreCorrupt);

    // Trailing blanks are legal JSON, so only the size, over the limit by the length of the valid
    // text, can cause the refusal.
    writeText(file, valid + std::string(FileProjectConversationStore::kMaximumFileBytes, ' '));
    EXPECT_EQ(failureCode([&] { store.load(kStoreProject); }), Code::sideStoreCorrupt);

    std::string padded = valid;
    // Exactly the maximum number of bytes is still accepted: the limit is inclusive.
    padded.resize(FileProjectConversationStore::kMaximumFileBytes, ' ');
    writeText(file, padded);
    EXPECT_TRUE(store.load(kStoreProject));

    auto other = empty;
    // The text is well formed, but it names a different project from the one whose file it sits
    // in.
    other.projectID = "project_other";
    writeText(file, encodeConversationSnapshotText(other));
    EXPECT_EQ(failureCode([&] { store.load(kStoreProject); }), Code::sideStoreCorrupt);

    fs::remove(file);
    // The link's target holds a valid snapshot, so the refusal comes from the file being a link.
    // Saving is refused too, rather than writing through it.
    writeText(folder.path() / "target.json", valid);
    fs::create_symlink(folder.path() / "target.json", file);
    EXPECT_EQ(failureCode([&] { store.load(kStoreProject); }), Code::sideStoreCorrupt);
    EXPECT_EQ(failureCode([&] { store.compareAndSwap(empty, 0); }), Code::sideStoreCorrupt);
}

TEST_F(FileProjectConversationStoreTest, ARootThatIsALinkIsUnavailable) {
    // The link leads to an existing directory, so only its being a link matters. A bad root
    // reports unavailable, where a bad file reports corrupt.
    fs::create_directories(folder.path() / "elsewhere");
    fs::create_directory_symlink(folder.path() / "elsewhere", root);
    EXPECT_EQ(failureCode([&] { store.load(kStoreProject); }), Code::sideStoreUnavailable);
    EXPECT_EQ(failureCode([&] { store.compareAndSwap(empty, 0); }), Code::sideStoreUnavailable);
}

TEST_F(FileProjectConversationStoreTest, ATooLargeConversationLeavesThePreviousFile) {
    const auto stored = store.compareAndSwap(empty, 0);
    auto large = stored;
    ProjectConversationMessage message;
    message.role = ProjectConversationMessageRole::assistant;
    // 200 messages of 30,000 characters make 6,000,000 bytes of text before any JSON around them.
    // The expected revision is right, so size is the only reason to refuse.
    message.text = std::string(30000, 'x');
    for (int index = 0; index < 200; ++index) {
        message.id = "m" + std::to_string(index);
        large.messages.push_back(message);
    }
    try {
        store.compareAndSwap(large, 1);
        FAIL();
    } catch (const ProjectConversationFailure& failure) {
        EXPECT_EQ(failure.code, Code::sideStoreUnavailable);
        EXPECT_EQ(failure.message, "The conversation is too large to save safely.");
    }
    EXPECT_EQ(store.load(kStoreProject), stored);
}

}  // namespace
}  // namespace mirel::conversation
