/*
 * Checks that creating a package is all or nothing: files are copied into a staging folder,
 * compared with their expected digests, and the finished package is moved into the library by one
 * rename. Each failure test therefore looks at the library and the staging folder afterwards. The
 * fixture writes source files and describes them as StagedFile values, which commit takes with a
 * document and a stop token. Tests that need a change at an exact moment run the creation in a
 * forked child, intercept one system call there, and send what went wrong back as bits of the exit
 * code.
 */
#include "Mirel/Repository/Creation/StagedPackageCreator.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <stop_token>

#include "Mirel/Repository/Creation/StagedFile.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Support/FileDigestCache.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Support/UUID.h"
#include "Repository/ProjectCreationTestParts.h"
#include "Repository/SystemCallInterception.h"

namespace mirel::repository {
namespace {

namespace fs = std::filesystem;
using scene::ProjectOperationFailure;
using testing::ProjectCreationTestParts;
using testing::RepositoryTestLibrary;
using testing::sha256OfText;
using Code = ProjectOperationFailure::Code;

class StagedPackageCreatorTest : public ::testing::Test {
protected:
    // The body needs source_, which is initialized from parts; that is why parts is declared first
    // below.
    StagedPackageCreatorTest() { fs::create_directories(source_); }

    // Writes the source and records the digest of the same text, so the returned file matches
    // until a test changes the source or expectedSHA256. A repeated name overwrites the earlier
    // source. onMismatch keeps its default unless the caller sets it.
    StagedFile sourceFile(const std::string& name, const std::string& text,
                          const std::string& destination) const {
        RepositoryTestLibrary::writeText(source_ / name, text);
        return {source_ / name, source_, destination, sha256OfText(text)};
    }

    // Runs a creation that must fail with `code` and leave no package and no staging behind.
    void expectFailureLeavingNothing(const scene::SceneDocument& document,
                                     const std::vector<StagedFile>& files, Code code,
                                     const std::string& message) {
        try {
            parts.creator.commit(document, files, {});
            ADD_FAILURE() << "creation succeeded";
        } catch (const ProjectOperationFailure& failure) {
            EXPECT_EQ(failure.code, code);
            EXPECT_EQ(failure.message, message);
        }
        // The failure alone is not enough: a package moved in before the error, or a staging
        // folder left after it, would go unnoticed without these two checks.
        EXPECT_FALSE(fs::exists(parts.library.packagePath(document.projectID)));
        EXPECT_TRUE(parts.stagingEntries().empty());
    }

    ProjectCreationTestParts parts;
    fs::path source_ = parts.library.outside() / "Source";
};

TEST_F(StagedPackageCreatorTest, CreatesACompletePackageFromDocumentAndFiles) {
    const scene::SceneDocument document = RepositoryTestLibrary::document("project_new");
    // The three files cover a nested destination whose folders do not exist yet, a "." step that
    // must vanish from the final path, and a source without bytes, which must still produce a
    // file.
    const std::vector<StagedFile> files{
        sourceFile("a.png", "png bytes", "Assets/Backgrounds/a.png"),
        sourceFile("b.txt", "text bytes", "Assets/./Nested/Deeper/b.txt"),
        sourceFile("empty.bin", "", "Assets/empty.bin"),
    };
    const fs::path package = parts.creator.commit(document, files, {});

    EXPECT_EQ(package, parts.library.packagePath("project_new"));
    EXPECT_EQ(parts.library.documentOnDisk("project_new"), document);
    EXPECT_EQ(RepositoryTestLibrary::readText(package / "Assets/Backgrounds/a.png"), "png bytes");
    EXPECT_EQ(RepositoryTestLibrary::readText(package / "Assets/Nested/Deeper/b.txt"),
              "text bytes");
    EXPECT_TRUE(fs::is_regular_file(package / "Assets/empty.bin"));
    EXPECT_EQ(fs::file_size(package / "Assets/empty.bin"), 0u);
    EXPECT_TRUE(parts.stagingEntries().empty());

    // With no files to copy, nothing would create Assets as a parent folder, so the creator has to
    // make it on its own account.
    const fs::path bare =
        parts.creator.commit(RepositoryTestLibrary::document("project_bare"), {}, {});
    EXPECT_TRUE(fs::is_directory(bare / "Assets"));
    EXPECT_TRUE(fs::is_empty(bare / "Assets"));
}

TEST_F(StagedPackageCreatorTest, CopyReturnsTheDigestOfExactlyTheBytesWritten) {
    // Three full blocks and 17 bytes more make the copy loop run several times and end on a short
    // block, where a digest or a write of the whole buffer would show.
    const std::string big(3 * StagedPackageCreator::kCopyBlockBytes + 17, 'x');
    RepositoryTestLibrary::writeText(source_ / "big.bin", big);
    RepositoryTestLibrary::writeText(source_ / "empty.bin", "");
    const fs::path out = parts.library.outside() / "copy.bin";
    EXPECT_EQ(StagedPackageCreator::copyFileCancellably(source_ / "big.bin", source_, out, {}),
              sha256OfText(big));
    EXPECT_EQ(RepositoryTestLibrary::readText(out), big);
    // The SHA-256 of no bytes, written out so that this check does not depend on the test's own
    // digest helper. The copy goes to the same path as the big one, so the size of 0 below also
    // proves that the old bytes are gone.
    EXPECT_EQ(StagedPackageCreator::copyFileCancellably(source_ / "empty.bin", source_, out, {}),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(fs::file_size(out), 0u);

    std::stop_source stop;
    // The stop is requested before the call, so the copy has to notice it without finishing the
    // file.
    stop.request_stop();
    EXPECT_THROW(StagedPackageCreator::copyFileCancellably(source_ / "big.bin", source_, out,
                                                           stop.get_token()),
                 support::OperationCancelled);
    // The empty copy from the step before was at this path, so a cancelled copy must leave no file
    // there at all, not even an older one.
    EXPECT_FALSE(fs::exists(out));
}

TEST_F(StagedPackageCreatorTest, RefusesADestinationThatExists) {
    const fs::path existing = parts.library.addPackage("project_taken");
    const std::string before = RepositoryTestLibrary::readText(existing / "project.json");
    // An empty folder is a case of its own: a plain rename of a folder replaces an empty one
    // without an error, so the conflict must be detected in another way.
    fs::create_directory(parts.library.packagePath("project_empty"));
    for (const char* projectID : {"project_taken", "project_empty"}) {
        SCOPED_TRACE(projectID);
        try {
            parts.creator.commit(RepositoryTestLibrary::document(projectID),
                                 {sourceFile("a.txt", "a", "Assets/a.txt")}, {});
            ADD_FAILURE() << "creation succeeded";
        } catch (const ProjectOperationFailure& failure) {
            EXPECT_EQ(failure.code, Code::destinationConflict);
            EXPECT_EQ(failure.message, "Mirel generated a project identity that already exists.");
        }
    }
    // The existing package must be neither replaced nor merged with the new files, and the empty
    // folder must stay empty.
    EXPECT_EQ(RepositoryTestLibrary::readText(existing / "project.json"), before);
    EXPECT_FALSE(fs::exists(existing / "Assets/a.txt"));
    EXPECT_TRUE(fs::is_empty(parts.library.packagePath("project_empty")));
    EXPECT_TRUE(parts.stagingEntries().empty());
}

// Destinations are judged by where they lead. "Assets/a/../../../b" starts in Assets but goes up
// three levels from a depth of two and so ends outside the package. "project.json" and the
// .transactions path stay inside it, yet are refused because files may go only below Assets.
TEST_F(StagedPackageCreatorTest, RefusesUnsafeDestinations) {
    for (const char* destination :
         {"", "/etc/passwd", "../escape.txt", "Assets/../../escape.txt", "Assets/a/../../../b",
          "Assets", "project.json", ".transactions/scene-v1/pending.json", "Other/file.txt"}) {
        SCOPED_TRACE(destination);
        expectFailureLeavingNothing(RepositoryTestLibrary::document("project_unsafe"),
                                    {sourceFile("a.txt", "a", destination)},
                                    Code::projectUnreadable,
                                    "The selected project contains an unsafe package path.");
    }
    // Two files for one destination: the second would replace the first.
    expectFailureLeavingNothing(
        RepositoryTestLibrary::document("project_unsafe"),
        {sourceFile("a.txt", "a", "Assets/same.txt"), sourceFile("b.txt", "b", "Assets/same.txt")},
        Code::projectUnreadable, "The selected project contains an unsafe package path.");
}

TEST_F(StagedPackageCreatorTest, ASourceThatChangedFailsIntegrityAndLeavesNothing) {
    // The digest is taken of "original" here, before the source is rewritten. "modified" also has
    // 8 bytes, so a comparison of sizes would not find the change.
    StagedFile file = sourceFile("a.txt", "original", "Assets/a.txt");
    RepositoryTestLibrary::writeText(file.source, "modified");
    expectFailureLeavingNothing(RepositoryTestLibrary::document("project_changed"), {file},
                                Code::resourceIntegrityFailed,
                                "A source asset changed while it was being imported.");
}

// A copy whose bytes are not the ones expected of them fails the creation with its file's
// failure before the package is moved in, or, left out, is removed from the package, which is
// created without it.
TEST_F(StagedPackageCreatorTest, ACopyOfOtherBytesFailsOrIsLeftOutByItsFile) {
    struct Case {
        StagedFileMismatch onMismatch;
        const char* message;
    };
    // The source is left as written and the expected digest is replaced, so the copy is faithful
    // and still wrong. The file b.txt comes first, which means that a good copy is already in
    // staging when the failure has to remove everything.
    for (const Case& test : {Case{StagedFileMismatch::sourceChanged,
                                  "A source asset changed while it was being imported."},
                             Case{StagedFileMismatch::checksumFailed,
                                  "A packaged asset failed checksum validation."}}) {
        SCOPED_TRACE(test.message);
        StagedFile file = sourceFile("a.txt", "recorded", "Assets/a.txt");
        file.expectedSHA256 = sha256OfText("other");
        file.onMismatch = test.onMismatch;
        expectFailureLeavingNothing(RepositoryTestLibrary::document("project_mismatch"),
                                    {sourceFile("b.txt", "kept", "Assets/b.txt"), file},
                                    Code::resourceIntegrityFailed, test.message);
    }

    // The spoiled file comes first this time, so the creation must carry on with the next file
    // after dropping it.
    StagedFile spoiled = sourceFile("a.txt", "recorded", "Assets/a.txt");
    spoiled.expectedSHA256 = sha256OfText("other");
    spoiled.onMismatch = StagedFileMismatch::leftOut;
    const fs::path package =
        parts.creator.commit(RepositoryTestLibrary::document("project_left_out"),
                             {spoiled, sourceFile("b.txt", "kept", "Assets/b.txt")}, {});
    EXPECT_FALSE(fs::exists(package / "Assets/a.txt"));
    EXPECT_EQ(RepositoryTestLibrary::readText(package / "Assets/b.txt"), "kept");
    EXPECT_TRUE(parts.stagingEntries().empty());
}

// A source changed by another program while its copy reads it, after its first block, fails the
// creation as a source that changed, whatever its file does with other bytes, and leaves nothing
// behind: neither a package without the file nor one that blames the source package.
TEST_F(StagedPackageCreatorTest, ASourceChangedWhileItIsCopiedFailsAsChanged) {
    // Two blocks and 5 bytes need at least three reads, so the last byte is still unread when the
    // second read begins.
    const std::string big(2 * StagedPackageCreator::kCopyBlockBytes + 5, 'v');
    for (const StagedFileMismatch onMismatch :
         {StagedFileMismatch::sourceChanged, StagedFileMismatch::checksumFailed,
          StagedFileMismatch::leftOut}) {
        SCOPED_TRACE(static_cast<int>(onMismatch));
        StagedFile file = sourceFile("video.mp4", big, "Assets/Backgrounds/video.mp4");
        file.onMismatch = onMismatch;
        const scene::SceneDocument document = RepositoryTestLibrary::document("project_torn");
        // Each value is one bit, so a single exit code can report several faults: 6 means that the
        // source was not changed and that the package was created. Failed expectations in a child
        // would not reach the parent's test result, hence the code.
        enum Fault {
            notIntercepted = 1,
            notChanged = 2,
            created = 4,
            wrongFailure = 8,
            leftBehind = 16
        };
        // The interception stays inside a child because a seccomp filter cannot be taken off a
        // process once it is installed.
        const std::optional<int> exitCode = testing::exitCodeOfForkedChild([&]() -> int {
            int reads = 0;
            bool changed = false;
            const testing::SystemCallInterception interception(
                __NR_read, std::nullopt, [&](const seccomp_data& call) {
                    // The call carries just a descriptor number, so the link in /proc/self/fd
                    // tells which file is being read.
                    std::error_code error;
                    const fs::path read =
                        fs::read_symlink("/proc/self/fd/" + std::to_string(call.args[0]), error);
                    // The order of these conditions matters: the counter goes up only for reads of
                    // the source, so reads of other files do not shift the moment of the change.
                    if (error || read != file.source || ++reads != 2)
                        return;
                    // The part not read yet changes.
                    const int descriptor = ::open(read.c_str(), O_WRONLY | O_CLOEXEC);
                    // One "v" becomes "w" in the last byte. The size stays the same, so the change
                    // shows in the content and in the file's times.
                    changed = descriptor >= 0 &&
                              ::pwrite(descriptor, "w", 1, static_cast<off_t>(big.size() - 1)) == 1;
                    ::close(descriptor);
                });
            if (!interception.installed())
                return notIntercepted;
            int faults = 0;
            try {
                parts.creator.commit(document, {file}, {});
                faults |= created;
            } catch (const ProjectOperationFailure& failure) {
                // The same message is expected for all three values of onMismatch, including
                // leftOut, which would otherwise drop the file and succeed.
                if (failure.message != "A source asset changed while it was being imported.")
                    faults |= wrongFailure;
            }
            if (fs::exists(parts.library.packagePath(document.projectID)) ||
                !parts.stagingEntries().empty())
                faults |= leftBehind;
            // Without this bit the test could pass although the change never took place.
            return faults | (changed ? 0 : notChanged);
        });
        ASSERT_TRUE(exitCode) << "the child did not exit";
        EXPECT_EQ(*exitCode, 0) << "faults (see Fault)";
    }
}

// The digests of the copies are known to the shared digest cache once the package is in place:
// a check of the new package reads none of them, and a copy changed since is read again.
TEST_F(StagedPackageCreatorTest, TheCopiesAreKnownToTheDigestCacheOnceInPlace) {
    // The cache can rely on a digest reported by the writer only if a later change is sure to show
    // in the status time; elsewhere it reads the files itself and the counts below would not hold.
    if (!support::givesEveryChangeAfterALookANewStatusTime(parts.library.root())) {
        GTEST_SKIP() << "the digest cache takes no writer's word on this kernel or volume";
    }
    const std::string big(2 * StagedPackageCreator::kCopyBlockBytes + 5, 'v');
    const fs::path package =
        parts.creator.commit(RepositoryTestLibrary::document("project_known"),
                             {sourceFile("video.mp4", big, "Assets/Backgrounds/video.mp4"),
                              sourceFile("b.txt", "small", "Assets/b.txt")},
                             {});
    support::FileDigestCache& digests = support::FileDigestCache::shared();
    // The cache is shared by the whole process, so the test compares against the count at this
    // point and not against zero. It is taken after commit, which leaves out any hashing done by
    // the creation.
    const std::size_t reads = digests.hashedFileCount();
    EXPECT_EQ(
        digests.checkInside(package, "Assets/Backgrounds/video.mp4",
                            static_cast<std::int64_t>(big.size()), "sha256:" + sha256OfText(big)),
        support::FileDigestState::matches);
    EXPECT_EQ(digests.checkInside(package, "Assets/b.txt", 5, "sha256:" + sha256OfText("small")),
              support::FileDigestState::matches);
    EXPECT_EQ(digests.hashedFileCount(), reads);

    // "SMALL" has the same 5 bytes in length as "small", so the cache cannot answer from the size
    // and has to hash the file once more.
    RepositoryTestLibrary::writeText(package / "Assets/b.txt", "SMALL");
    EXPECT_EQ(digests.checkInside(package, "Assets/b.txt", 5, "sha256:" + sha256OfText("small")),
              support::FileDigestState::changed);
    EXPECT_EQ(digests.hashedFileCount(), reads + 1);
}

// Another process rewrites a copy in the staging package the moment before the package is moved
// into the library, with the same size and its times put back: the digest cache reads it.
TEST_F(StagedPackageCreatorTest, ACopyRewrittenJustBeforeThePackageMovesIsReadAgain) {
    const std::string big(2 * StagedPackageCreator::kCopyBlockBytes + 5, 'v');
    const scene::SceneDocument document = RepositoryTestLibrary::document("project_rewritten");
    const StagedFile file = sourceFile("video.mp4", big, "Assets/Backgrounds/video.mp4");
    enum Fault { notIntercepted = 1, notRewritten = 2, takenAsKnown = 4, notChanged = 8 };
    const std::optional<int> exitCode = testing::exitCodeOfForkedChild([&]() -> int {
        bool rewritten = false;
        // Argument 4 of renameat2 holds the flags, so the handler runs for the rename that refuses
        // to replace an existing target, the one that moves the package into the library.
        const testing::SystemCallInterception interception(
            __NR_renameat2, testing::SystemCallInterception::ArgumentFlags{4, RENAME_NOREPLACE},
            [&](const seccomp_data& call) {
                // Argument 1 is the old path, here the package in staging. The pointer can be read
                // directly because the handler runs in the process that makes the call.
                const fs::path copy = fs::path(reinterpret_cast<const char*>(call.args[1])) /
                                      file.relativeDestination;
                const int descriptor = ::open(copy.c_str(), O_WRONLY | O_CLOEXEC);
                struct stat before {};
                if (descriptor < 0 || ::fstat(descriptor, &before) != 0) {
                    return;
                }
                rewritten = ::pwrite(descriptor, "w", 1, 0) == 1;
                // Access and modification times are restored, as a program hiding its write could
                // do. The status time cannot be set this way and moves on with the change, which
                // leaves the cache a trace to go by.
                const struct timespec times[2] = {before.st_atim, before.st_mtim};
                rewritten = rewritten && ::futimens(descriptor, times) == 0;
                ::close(descriptor);
            });
        if (!interception.installed())
            return notIntercepted;
        // The creation itself is expected to succeed, since the copy was altered after its digest
        // had been compared. It is the later check that must find the difference.
        const fs::path package = parts.creator.commit(document, {file}, {});
        support::FileDigestCache& digests = support::FileDigestCache::shared();
        const std::size_t reads = digests.hashedFileCount();
        const support::FileDigestState state = digests.checkInside(
            package, file.relativeDestination, static_cast<std::int64_t>(big.size()),
            "sha256:" + sha256OfText(big));
        // An unchanged count means that the cache answered from the digest it remembered. In that
        // case it would also report a match, giving 4 | 8 = 12.
        return (rewritten ? 0 : notRewritten) |
               (digests.hashedFileCount() == reads ? takenAsKnown : 0) |
               (state == support::FileDigestState::changed ? 0 : notChanged);
    });
    ASSERT_TRUE(exitCode) << "the child did not exit";
    EXPECT_EQ(*exitCode, 0) << "faults (see Fault)";
}

TEST_F(StagedPackageCreatorTest, CancellationLeavesNoPackageAndNoStaging) {
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(parts.creator.commitWhileLocked(RepositoryTestLibrary::document("project_stop"),
                                                 {sourceFile("a.txt", "a", "Assets/a.txt")},
                                                 stop.get_token()),
                 support::OperationCancelled);
    EXPECT_FALSE(fs::exists(parts.library.packagePath("project_stop")));
    EXPECT_TRUE(parts.stagingEntries().empty());

    // Stopped in the middle of the second copy, after the first is complete.
    const std::string big(2 * StagedPackageCreator::kCopyBlockBytes + 5, 'v');
    // The order matters: the small file is complete when the stop arrives in the second one, so
    // cleaning up has to remove a finished copy as well as a partial one.
    const std::vector<StagedFile> files{sourceFile("a.txt", "a", "Assets/a.txt"),
                                        sourceFile("video.mp4", big, "Assets/video.mp4")};
    enum Fault { notIntercepted = 1, notStopped = 2, notCancelled = 4, leftBehind = 8 };
    const std::optional<int> exitCode = testing::exitCodeOfForkedChild([&]() -> int {
        std::stop_source midway;
        int reads = 0;
        const testing::SystemCallInterception interception(
            __NR_read, std::nullopt, [&](const seccomp_data& call) {
                std::error_code error;
                const fs::path read =
                    fs::read_symlink("/proc/self/fd/" + std::to_string(call.args[0]), error);
                // files[1] is the video. The stop comes at its second read, with data still to
                // follow, so the copy must look at the token between blocks and not just before it
                // starts.
                if (!error && read == files[1].source && ++reads == 2)
                    midway.request_stop();
            });
        if (!interception.installed())
            return notIntercepted;
        int faults = 0;
        try {
            parts.creator.commitWhileLocked(RepositoryTestLibrary::document("project_midway"),
                                            files, midway.get_token());
            faults |= notCancelled;
        } catch (const support::OperationCancelled&) {
        }
        // Runs after either outcome, so a creation that ignored the stop is reported as both
        // notCancelled and leftBehind.
        if (fs::exists(parts.library.packagePath("project_midway")) ||
            !parts.stagingEntries().empty())
            faults |= leftBehind;
        return faults | (midway.stop_requested() ? 0 : notStopped);
    });
    ASSERT_TRUE(exitCode) << "the child did not exit";
    EXPECT_EQ(*exitCode, 0) << "faults (see Fault)";
}

TEST_F(StagedPackageCreatorTest, RemovesStagingOfCrashedCreationsButNotOfRunningOnes) {
    const fs::path staging = parts.library.root() / ".staging";
    // A staging folder is named after its project, followed by a dash, a UUID and the extension.
    // The project part is what links the folder to the lock that tells a running creation from a
    // crashed one.
    const std::string crashed = "project_crashed-" + support::makeLowercaseUUIDString() + ".mirel";
    const std::string running = "project_running-" + support::makeLowercaseUUIDString() + ".mirel";
    fs::create_directories(staging / crashed / "Assets");
    RepositoryTestLibrary::writeText(staging / crashed / "Assets/partial.bin", "partial");
    fs::create_directories(staging / running / "Assets");
    RepositoryTestLibrary::writeText(staging / "notes.txt", "not ours");

    // The lock lives until the end of the test and so covers the commit below. No one holds the
    // lock of project_crashed, which marks its folder as abandoned.
    support::FileLock runningLock = parts.locks.lockProject("project_running", {});
    // Creating an unrelated project is what triggers the cleanup of old staging folders.
    parts.creator.commit(RepositoryTestLibrary::document("project_next"), {}, {});

    // The text file stays because its name is not that of a staged package, and the running
    // creation stays because its project is locked. The new project's own staging folder is gone
    // too, as it was moved into the library.
    EXPECT_EQ(parts.stagingEntries(), (std::vector<std::string>{"notes.txt", running}));
    EXPECT_TRUE(fs::is_directory(parts.library.packagePath("project_next")));
}

}  // namespace
}  // namespace mirel::repository
