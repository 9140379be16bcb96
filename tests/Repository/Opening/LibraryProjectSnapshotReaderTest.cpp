/*
 * Takes snapshots of a project in a real library and checks that the copy stays as it was while
 * the project is edited, that taking it waits for the project's lock, and that unusable lock files
 * are refused. The fixture supplies one package at revision 3 and a repository; tests edit through
 * that repository or hold its lock themselves to get in the way of a read. Copies lie in a folder
 * below the library root next to lease files, and a later snapshot clears away those whose lease
 * is both old and unheld. The last test is separate and compares file identities by path.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <future>
#include <thread>

#include "Mirel/Repository/FileProjectRepository.h"
#include "Mirel/Repository/Library/ProjectLibraryFileIdentity.h"
#include "Mirel/Repository/Library/ProjectLockManager.h"
#include "Mirel/Repository/Opening/LibraryProjectSnapshotReader.h"
#include "Mirel/Scene/Operations/SceneMutationIntentCommit.h"
#include "Mirel/Scene/Operations/SceneMutationIntentTransactionRequest.h"
#include "Mirel/Scene/Operations/SceneOperationPayload.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Support/FileDigestCache.h"
#include "Mirel/Support/FileLock.h"
#include "Mirel/Support/SHA256.h"
#include "Repository/RepositoryTestLibrary.h"

namespace mirel::repository {
namespace {

namespace fs = std::filesystem;
using scene::JSONObject;
using scene::JSONValue;
using scene::ProjectOperationFailure;
using scene::SceneDocument;
using testing::RepositoryTestLibrary;
using Code = ProjectOperationFailure::Code;
using namespace std::chrono_literals;

constexpr const char* kSnapshotProject = "project_snapshot";

class LibraryProjectSnapshotReaderTest : public ::testing::Test {
public:
    LibraryProjectSnapshotReaderTest() {
        // The lock taken below is a temporary and is released at the end of its own statement;
        // what stays is the lock file. A snapshot is refused without one, so the tests depend on
        // this step.
        library.addPackage(RepositoryTestLibrary::document(kSnapshotProject, 3, "Snapshot"));
        // Any mutation lock creates the project's lock file.
        repository.locks().lockProject(kSnapshotProject, {});
    }

    // Commits one edit and so raises the revision by one. The name ends up as "label" in the
    // canvas's extension fields, not in the project's metadata, which is enough for a test to look
    // for it in the text of project.json.
    void renameProject(const std::string& name) {
        scene::SceneMutationIntentTransactionRequest request;
        // The last part changes with the name, so edits with different names have different keys.
        request.key = {kSnapshotProject, "mirel.scene.project.rename", 1, "rename-" + name};
        // Read from disk right before the commit, so the edit fits whatever revision the project
        // has reached.
        request.expectedRevision = library.documentOnDisk(kSnapshotProject).revision;
        request.intent = JSONObject{{"name", name}};
        repository.commitSceneMutationIntent(
            request,
            [name](const SceneDocument& current) {
                // Starts from the current canvas, so that setting the label leaves its other
                // values as they are.
                scene::SceneOperationPayload::SetCanvas payload{current.canvas};
                payload.canvas.extensionFields.set("label", name);
                return std::vector<scene::SceneOperationPayload>{payload};
            },
            [](const SceneDocument&, const scene::SceneMutationTransactionResult& result) {
                return JSONValue::integer(result.revision);
            },
            {});
    }

    fs::path lockFile() const {
        return library.root() / ".locks" / (std::string(kSnapshotProject) + ".lock");
    }

    // Must stay above the repository: members are constructed in this order, and the repository's
    // initializer already asks for the library's root. They are destroyed in reverse, so the
    // repository goes before its folder.
    RepositoryTestLibrary library;
    FileProjectRepository repository{library.root()};
};

TEST_F(LibraryProjectSnapshotReaderTest, SnapshotKeepsItsCopyWhileTheProjectMovesOn) {
    LibraryProjectSnapshot snapshot =
        repository.readLibraryProjectSnapshot({kSnapshotProject, 3}, {});
    EXPECT_EQ(snapshot.project.document.revision, 3);
    // Kept as a separate path because the snapshot is emptied below while the folder is still
    // being checked.
    const fs::path content = snapshot.contentRoot;
    ASSERT_TRUE(fs::is_regular_file(content / "project.json"));
    // The content is a folder of its own and not the package under another name.
    EXPECT_NE(fs::canonical(content), fs::canonical(library.packagePath(kSnapshotProject)));

    // The lock is not held after the read: an edit goes through at once.
    renameProject("Later");
    EXPECT_EQ(library.documentOnDisk(kSnapshotProject).revision, 4);
    EXPECT_EQ(snapshot.project.document.revision, 3);
    // The edit wrote "Later" into the package's document; its absence here shows that the copy on
    // disk, and not just the document in memory, kept revision 3.
    EXPECT_EQ(RepositoryTestLibrary::readText(content / "project.json").find("Later"),
              std::string::npos);

    // Copies of the handle keep the content; releasing the last removes it.
    auto handle = snapshot.lifetime;
    // Drops the snapshot's own hold, so `handle` is now the last one and its reset has to remove
    // the folder.
    snapshot = {};
    EXPECT_TRUE(fs::exists(content));
    handle.reset();
    EXPECT_FALSE(fs::exists(content));
}

TEST_F(LibraryProjectSnapshotReaderTest, SnapshotWaitsForARunningTransaction) {
    support::FileLock held = repository.locks().lockProject(kSnapshotProject, {});
    // The read goes through a second repository object, so the waiting cannot come from the two
    // sides sharing one.
    FileProjectRepository other(library.root());
    auto reading = std::async(std::launch::async, [&] {
        return other.readLibraryProjectSnapshot({kSnapshotProject, std::nullopt}, {});
    });
    // A timeout here means the read is still waiting for the lock held above.
    EXPECT_EQ(reading.wait_for(200ms), std::future_status::timeout);
    held.release();
    // Ten seconds is only an upper bound; the wait returns as soon as the snapshot is there.
    ASSERT_EQ(reading.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(reading.get().project.document.revision, 3);

    // A stop request ends the wait with the cancelled failure.
    held = repository.locks().lockProject(kSnapshotProject, {});
    std::stop_source stop;
    auto cancelled = std::async(std::launch::async, [&] {
        return other.readLibraryProjectSnapshot({kSnapshotProject, std::nullopt}, stop.get_token());
    });
    // Gives the new thread time to reach the lock, so that the stop request meets it while it
    // waits.
    std::this_thread::sleep_for(50ms);
    stop.request_stop();
    try {
        // get() throws here, in the test's thread, what the read threw in its own. The lock is
        // still held, so only the stop can have ended the wait.
        cancelled.get();
        ADD_FAILURE() << "the snapshot did not stop";
    } catch (const ProjectOperationFailure& failure) {
        EXPECT_EQ(failure.code, Code::cancelled);
    }
}

TEST_F(LibraryProjectSnapshotReaderTest, UnusableLockFilesAndBadRequestsAreRefused) {
    try {
        repository.readLibraryProjectSnapshot({kSnapshotProject, -1}, {});
        ADD_FAILURE();
    } catch (const ProjectOperationFailure& failure) {
        EXPECT_EQ(failure.code, Code::revisionConflict);
        EXPECT_EQ(failure.message, "The selected project revision is invalid.");
    }
    try {
        // The project stands at 3, so expecting 2 is a conflict, and the failure reports the 3.
        repository.readLibraryProjectSnapshot({kSnapshotProject, 2}, {});
        ADD_FAILURE();
    } catch (const ProjectOperationFailure& failure) {
        EXPECT_EQ(failure.code, Code::revisionConflict);
        EXPECT_EQ(failure.currentRevision, 3);
    }

    // Compares the whole failure, so an absent file, a link and a folder must be refused in
    // exactly the same way.
    const auto expectLockFailure = [&] {
        try {
            repository.readLibraryProjectSnapshot({kSnapshotProject, std::nullopt}, {});
            ADD_FAILURE() << "snapshot taken";
        } catch (const ProjectOperationFailure& failure) {
            EXPECT_EQ(failure, LibraryProjectSnapshotReader::snapshotLockFailure());
        }
    };
    // Never locked: no lock file.
    fs::remove(lockFile());
    expectLockFailure();
    // A symbolic link to a valid lock file.
    const fs::path elsewhere = library.outside() / "real.lock";
    RepositoryTestLibrary::writeText(elsewhere, "");
    // create_symlink fails if something already stands at the path, so this also shows that the
    // refused read did not create the lock file.
    fs::create_symlink(elsewhere, lockFile());
    expectLockFailure();
    // Removes only the link, which frees the path for the folder.
    fs::remove(lockFile());
    // A folder.
    fs::create_directory(lockFile());
    expectLockFailure();
}

TEST_F(LibraryProjectSnapshotReaderTest, OrphanedCopiesAreRemovedAndLiveOnesKept) {
    // Must stay in scope to the end of the test, since it is what holds the lease of the live
    // copy.
    LibraryProjectSnapshot live =
        repository.readLibraryProjectSnapshot({kSnapshotProject, std::nullopt}, {});
    const fs::path snapshots = library.root() / LibraryProjectSnapshotReader::kSnapshotsFolder;
    // A copy left by a process that ended: its lease is old and nobody holds it.
    fs::create_directory(snapshots / "orphan");
    RepositoryTestLibrary::writeText(snapshots / "orphan" / "project.json", "{}");
    RepositoryTestLibrary::writeText(snapshots / "orphan.lease", "");
    // The live copy's lease is made old too: it is held, so it stays.
    for (const auto& entry : fs::directory_iterator(snapshots)) {
        // Ages every lease present, the orphan's and the live copy's alike, so that being held is
        // the only difference between them. The lease of the young copy is written after this loop
        // and keeps its fresh time.
        if (entry.path().extension() == ".lease") {
            fs::last_write_time(entry.path(), fs::file_time_type::clock::now() - 10min);
        }
    }
    // A young unheld lease may belong to a copy being made: it stays.
    RepositoryTestLibrary::writeText(snapshots / "young.lease", "");

    // Taking another snapshot is what triggers the cleaning. Of the three leases, orphan is old
    // and unheld and goes, the live one is old but held, and young is unheld but new.
    repository.readLibraryProjectSnapshot({kSnapshotProject, std::nullopt}, {});
    EXPECT_FALSE(fs::exists(snapshots / "orphan"));
    EXPECT_FALSE(fs::exists(snapshots / "orphan.lease"));
    EXPECT_TRUE(fs::exists(snapshots / "young.lease"));
    EXPECT_TRUE(fs::exists(live.contentRoot / "project.json"));
}

// A copy left by a process that ended holds hard links to the package's media: removing it keeps
// the copy's digest (the unlink moves only the copy's status-change time), so the copy is not read
// again; the package's copy itself, and what a symbolic link in the left copy names, stay.
TEST_F(LibraryProjectSnapshotReaderTest, RemovingALeftCopyKeepsTheMediaDigest) {
    if (!support::givesEveryChangeAfterALookANewStatusTime(library.root())) {
        GTEST_SKIP() << "a copy written just now is read at every look on this volume";
    }
    const std::string bytes(256 * 1024, 'm');
    const fs::path media = library.root() / "media.mov";
    RepositoryTestLibrary::writeText(media, bytes);
    const std::string digest = "sha256:" + support::sha256Hex(bytes);
    const fs::path snapshots = library.root() / LibraryProjectSnapshotReader::kSnapshotsFolder;
    // The media file now has two hard links, its own name and screen.mov, and named.mov is a
    // symbolic link to it.
    fs::create_directories(snapshots / "orphan" / "media");
    fs::create_hard_link(media, snapshots / "orphan" / "media" / "screen.mov");
    fs::create_symlink(media, snapshots / "orphan" / "media" / "named.mov");
    RepositoryTestLibrary::writeText(snapshots / "orphan.lease", "");
    // Old and held by nobody, so the next snapshot removes the copy.
    fs::last_write_time(snapshots / "orphan.lease", fs::file_time_type::clock::now() - 10min);

    support::FileDigestCache& digests = support::FileDigestCache::shared();
    // This first check reads the file and leaves its digest in the cache; the count is taken
    // afterwards, so any further hashing would show.
    ASSERT_EQ(digests.check(media, static_cast<std::int64_t>(bytes.size()), digest),
              support::FileDigestState::matches);
    const std::size_t readBefore = digests.hashedFileCount();
    repository.readLibraryProjectSnapshot({kSnapshotProject, std::nullopt}, {});
    ASSERT_FALSE(fs::exists(snapshots / "orphan"));
    // Back from 2 to 1: the name inside the copy is gone and the original remains.
    EXPECT_EQ(fs::hard_link_count(media), 1U);
    // Had the removal followed named.mov, the original would be missing or changed.
    EXPECT_EQ(RepositoryTestLibrary::readText(media), bytes);
    EXPECT_EQ(digests.check(media, static_cast<std::int64_t>(bytes.size()), digest),
              support::FileDigestState::matches);
    // The second check had to match from the cached digest, although the unlink has moved the
    // file's status-change time.
    EXPECT_EQ(digests.hashedFileCount(), readBefore);
}

TEST(ProjectLibraryFileIdentityTest, FollowsLinksAndIsNothingForMissingPaths) {
    RepositoryTestLibrary library;
    const fs::path file = library.outside() / "file";
    RepositoryTestLibrary::writeText(file, "x");
    fs::create_symlink(file, library.outside() / "link");
    const auto identity = ProjectLibraryFileIdentity::of(file);
    ASSERT_TRUE(identity.has_value());
    // The link and the file give one identity, because the link is followed to its target.
    EXPECT_EQ(ProjectLibraryFileIdentity::of(library.outside() / "link"), identity);
    EXPECT_FALSE(ProjectLibraryFileIdentity::of(library.outside() / "missing").has_value());
    // The content is the same "x", so the difference must come from the file itself and not from
    // its bytes.
    RepositoryTestLibrary::writeText(library.outside() / "other", "x");
    EXPECT_NE(ProjectLibraryFileIdentity::of(library.outside() / "other"), identity);
}

}  // namespace
}  // namespace mirel::repository
