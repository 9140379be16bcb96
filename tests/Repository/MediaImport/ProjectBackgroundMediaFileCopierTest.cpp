/*
 * Checks how background media gets into a project package: a source file is proved, copied and
 * hashed into a staging folder, then moved to its place under Assets/Backgrounds. Fixture tests
 * build a request from a fresh package and a sources folder, pass it to the copier's stage, and
 * hand the prepared copy on to commit, commitOrRecover, discard or the matching checks. Refusals
 * are compared by the code of the ProjectOperationFailure. File faults are injected through static
 * state that outlives a test unless cleared, while system calls are intercepted in a forked child
 * that reports its findings as bits of its exit code.
 */
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <cmath>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "Mirel/Repository/MediaImport/ProjectBackgroundMediaFileCopier.h"
#include "Mirel/Repository/MediaImport/SceneMutationMediaRecoveryDescriptor.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetRecord.h"
#include "Mirel/Support/FileDigestCache.h"
#include "Mirel/Support/FileOperationFaults.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Support/SHA256.h"
#include "Repository/MediaImport/MediaFileChanges.h"
#include "Repository/MediaTestFiles.h"
#include "Repository/RepositoryTestLibrary.h"
#include "Repository/SystemCallInterception.h"
#include "TestSupport/TestSupport.h"

namespace mirel::repository {
namespace {

namespace fs = std::filesystem;
using scene::ProjectOperationFailure;
using scene::SceneBackgroundMediaKind;
using Code = ProjectOperationFailure::Code;
namespace media = mirel::testing::media;

// Gives each test its own package, sources folder and copier. Members are destroyed in reverse
// order, so the temporary directory, declared first, outlives the copier that works inside it.
class ProjectBackgroundMediaFileCopierTest : public ::testing::Test {
protected:
    // The package and the sources folder are siblings, so a source lies outside the package. The
    // package's mode is set explicitly because the one given by create_directory depends on the
    // umask.
    void SetUp() override {
        package_ = temporary_.path() / "Trip.mirel";
        fs::create_directory(package_);
        fs::permissions(package_, fs::perms::owner_all);
        sources_ = temporary_.path() / "sources";
        fs::create_directory(sources_);
    }
    // Injected faults are static state: without this, a test that stops early after failAlwaysFrom
    // would make file operations fail in the tests that follow in the same process.
    void TearDown() override { support::FileOperationFaultInjector::clear(); }

    fs::path source(const std::string& name, const std::string& bytes) const {
        media::writeBytes(sources_ / name, bytes);
        return sources_ / name;
    }
    // The asset ID names the destination file, so two requests for the same type of media aim at
    // the same destination. A test that needs a second destination changes reference.assetID on
    // the result.
    ProjectBackgroundMediaCopyRequest request(
        const fs::path& file,
        SceneBackgroundMediaKind kind = SceneBackgroundMediaKind::image) const {
        ProjectBackgroundMediaCopyRequest request;
        request.operationID = "req-1";
        request.sourceURL = file;
        request.projectPackageURL = package_;
        request.reference.assetID = "asset_beach";
        request.reference.kind = kind;
        return request;
    }
    // Only names the folder. Tests that write into it before anything has been staged must create
    // it first.
    fs::path stagingFolder() const { return package_ / ".transactions/scene-v1/media-staging"; }
    // A missing folder counts as nothing staged, because iterating over it would throw. Subfolders
    // are listed by name but not entered, and the order is unspecified, so callers compare counts
    // or a single name.
    std::vector<std::string> stagedNames() const {
        std::vector<std::string> names;
        if (fs::exists(stagingFolder())) {
            for (const auto& entry : fs::directory_iterator(stagingFolder())) {
                names.push_back(entry.path().filename().string());
            }
        }
        return names;
    }
    // Other exception types pass through and fail the test by themselves. When nothing is thrown
    // the failure is recorded here, and the returned internalError is a code that no test expects,
    // so the caller's comparison fails as well.
    static Code codeOf(const std::function<void()>& action) {
        try {
            action();
        } catch (const ProjectOperationFailure& failure) {
            return failure.code;
        }
        ADD_FAILURE() << "no ProjectOperationFailure";
        return Code::internalError;
    }

    mirel::testing::TemporaryDirectory temporary_;
    fs::path package_;
    fs::path sources_;
    ProjectBackgroundMediaFileCopier copier_;
};

// Follows one copy through its normal life: staged under a media- name with a lease, private to
// the owner, then moved so that the staging file is gone and the destination holds the same bytes.
TEST_F(ProjectBackgroundMediaFileCopierTest, StagesVerifiedCopyAndCommitsIt) {
    const std::string bytes = media::encodeImage(40, 30, "PNG");
    // The upper-case extension and the source's own name must not reach the destination: Beach.PNG
    // becomes asset_beach.png, built from the asset ID and the content type.
    const PreparedProjectBackgroundMediaCopy copy =
        copier_.stage(request(source("Beach.PNG", bytes)));

    EXPECT_EQ(copy.projectRelativePath, "Assets/Backgrounds/asset_beach.png");
    EXPECT_EQ(copy.byteCount, static_cast<std::int64_t>(bytes.size()));
    EXPECT_EQ(copy.sha256, "sha256:" + support::sha256Hex(bytes));
    EXPECT_EQ(copy.contentTypeIdentifier, "public.png");
    EXPECT_EQ(copy.destinationURL, package_ / "Assets/Backgrounds/asset_beach.png");
    ASSERT_NE(copy.stagingLease, nullptr);
    EXPECT_EQ(copy.stagingURL.parent_path(), stagingFolder());
    EXPECT_TRUE(copy.stagingURL.filename().string().starts_with("media-"));
    EXPECT_EQ(fs::status(copy.stagingURL).permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(media::readBytes(copy.stagingURL), bytes);
    EXPECT_TRUE(copier_.matchesStagedCopy(copy));

    copier_.commit(copy);
    EXPECT_FALSE(fs::exists(copy.stagingURL));
    EXPECT_EQ(media::readBytes(copy.destinationURL), bytes);
    EXPECT_EQ(fs::status(package_ / "Assets").permissions(), fs::perms::owner_all);
    EXPECT_EQ(fs::status(package_ / "Assets/Backgrounds").permissions(), fs::perms::owner_all);
    EXPECT_TRUE(copier_.matchesCommittedCopy(copy));
    // A second commit finds the destination taken and refuses, even though the bytes there are its
    // own. commitOrRecover is the call that accepts this state.
    EXPECT_EQ(codeOf([&] { copier_.commit(copy); }), Code::destinationConflict);
}

// The image proof reads the staging file while it is copied: an image of several copy chunks is
// staged whole, and one whose pixel data is damaged in a later chunk is refused with nothing
// left staged.
TEST_F(ProjectBackgroundMediaFileCopierTest, ImageOfManyChunksIsProvedWhileItIsCopied) {
    // Noise hardly compresses, which keeps the file larger than several chunks; the next assertion
    // guards that precondition, as a smaller image would not exercise a proof that runs alongside
    // the copy.
    std::string png = media::noisePNG(1024, 7);
    ASSERT_GT(png.size(), 3 * ProjectBackgroundMediaFileCopier::kChunkBytes);
    const PreparedProjectBackgroundMediaCopy copy =
        copier_.stage(request(source("noise.png", png)));
    EXPECT_EQ(copy.byteCount, static_cast<std::int64_t>(png.size()));
    EXPECT_EQ(media::readBytes(copy.stagingURL), png);
    // Removes the good copy, so that the empty staging folder at the end speaks for the damaged
    // image alone.
    copier_.discard(copy);

    // The byte lies three quarters into the file. With more than 3 chunks that is beyond 2.25
    // chunks, so the damage is in the third chunk or later and the first chunks are still intact.
    // XOR with a nonzero value always changes the byte.
    png[png.size() - png.size() / 4] ^= 0x5A;
    ProjectBackgroundMediaCopyRequest damaged = request(source("damaged.png", png));
    damaged.operationID = "req-2";
    damaged.reference.assetID = "asset_damaged";
    EXPECT_EQ(codeOf([&] { copier_.stage(damaged); }), Code::unsupportedFormat);
    EXPECT_TRUE(stagedNames().empty());
}

// The source's spelling is replaced by one extension per content type: photo.JPG is staged and
// placed as .jpeg, and clip.MOV as .mov.
TEST_F(ProjectBackgroundMediaFileCopierTest, ExtensionComesFromTheContentType) {
    const PreparedProjectBackgroundMediaCopy jpeg =
        copier_.stage(request(source("photo.JPG", media::encodeImage(16, 16, "JPEG"))));
    EXPECT_EQ(jpeg.projectRelativePath, "Assets/Backgrounds/asset_beach.jpeg");
    EXPECT_EQ(jpeg.contentTypeIdentifier, "public.jpeg");
    EXPECT_EQ(jpeg.stagingURL.extension(), ".jpeg");

    media::writeMovie(sources_ / "clip.MOV", {.container = "mov"});
    ProjectBackgroundMediaCopyRequest movie =
        request(sources_ / "clip.MOV", SceneBackgroundMediaKind::video);
    movie.reference.assetID = "asset_clip";
    const PreparedProjectBackgroundMediaCopy video = copier_.stage(movie);
    EXPECT_EQ(video.projectRelativePath, "Assets/Backgrounds/asset_clip.mov");
    EXPECT_EQ(video.contentTypeIdentifier, "com.apple.quicktime-movie");
}

// Each source here breaks a single rule as far as possible, and all of them must give the same
// code, message and suggested action.
TEST_F(ProjectBackgroundMediaFileCopierTest, RefusesUnsupportedSourcesAndLeavesNothingStaged) {
    const std::string png = media::encodeImage(8, 8, "PNG");
    media::writeMovie(sources_ / "sound.mp4", {.hasVideo = false, .hasAudio = true});
    // The link's target is a valid PNG, so the refusal can only come from the link itself.
    fs::create_symlink(source("real.png", png), sources_ / "link.png");
    // A plain blocking open of a FIFO for reading waits until a writer appears, and none ever does
    // here, so a copier that opened it that way would hang the test.
    ASSERT_EQ(::mkfifo((sources_ / "pipe.png").c_str(), 0600), 0);
    {
        const fs::path big = sources_ / "huge.png";
        media::writeBytes(big, png);
        // Growing the file keeps its PNG bytes at the start and fills the rest with zeros, ending
        // one byte over the limit.
        fs::resize_file(big, ProjectBackgroundMediaFileCopier::kMaximumImageBytes + 1);
    }
    struct Case {
        const char* name;
        fs::path file;
        SceneBackgroundMediaKind kind;
    };
    const auto image = SceneBackgroundMediaKind::image;
    const auto video = SceneBackgroundMediaKind::video;
    // The two claimed sizes sit just outside what NaturalSizeBounds accepts: 16384 x 8193 is one
    // row more than the largest accepted 16384 x 8192, and 16385 x 1 is one column too wide
    // although its area is tiny.
    const std::vector<Case> cases{
        {"empty file", source("empty.png", ""), image},
        {"text disguised as a movie", source("notes.mp4", "just some text, not a movie"), video},
        {"text disguised as an image", source("notes.png", "just some text, not a picture"), image},
        {"a PNG named as a movie", source("picture.mp4", png), video},
        {"an image imported as a video", source("still.png", png), video},
        {"unknown extension", source("photo.xyz", png), image},
        {"no extension", source("photo", png), image},
        {"symbolic link to an image", sources_ / "link.png", image},
        {"FIFO", sources_ / "pipe.png", image},
        {"over the image size limit", sources_ / "huge.png", image},
        {"16384 x 8193 pixels", source("tall.png", media::pngClaimingSize(16384, 8193)), image},
        {"16385 x 1 pixels", source("wide.png", media::pngClaimingSize(16385, 1)), image},
        {"movie without a video track", sources_ / "sound.mp4", video},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        try {
            copier_.stage(request(testCase.file, testCase.kind));
            ADD_FAILURE() << "staged";
        } catch (const ProjectOperationFailure& failure) {
            EXPECT_EQ(failure.code, Code::unsupportedFormat);
            EXPECT_EQ(failure.message,
                      "The selected background media is unsupported or too large.");
            EXPECT_EQ(failure.suggestedAction, "Choose a valid image or movie file.");
        }
        // Checked after each case rather than once at the end, so that a leftover file is reported
        // under the source that caused it.
        EXPECT_TRUE(stagedNames().empty());
    }
}

// The limit is inclusive: 86,400 seconds is 24 x 60 x 60 and passes, while a tenth of a second
// more is refused.
TEST_F(ProjectBackgroundMediaFileCopierTest, VideoProofAcceptsAtMostOneDay) {
    media::writeMovie(sources_ / "day.mp4", {.frames = 2, .endSeconds = 86'400});
    media::writeMovie(sources_ / "longer.mp4", {.frames = 2, .endSeconds = 86'400.1});
    EXPECT_NO_THROW(copier_.stage(request(sources_ / "day.mp4", SceneBackgroundMediaKind::video)));
    EXPECT_EQ(codeOf([&] {
                  copier_.stage(request(sources_ / "longer.mp4", SceneBackgroundMediaKind::video));
              }),
              Code::unsupportedFormat);
}

// Calls copySnapshot directly, since the source is plain filler that stage would refuse as an
// image before the change could matter. The test therefore creates the staging folder itself.
TEST_F(ProjectBackgroundMediaFileCopierTest, SourceThatChangesDuringTheCopyIsRefused) {
    const fs::path file = source("long.png", std::string(3 * 1'048'576, 'x'));
    fs::create_directories(stagingFolder());
    try {
        copier_.copySnapshot(file, stagingFolder() / "media-a.png", 1 << 30, {},
                             [&](std::int64_t copied) {
                                 // The callback gets the running total, so the source grows once,
                                 // from 3,145,728 to 3,145,732 bytes, with 2 MiB still to copy.
                                 // This needs a chunk size that divides 1 MiB; otherwise the total
                                 // never equals this value and nothing is appended.
                                 if (copied == 1'048'576) {
                                     // The temporary stream closes at the end of the statement, so
                                     // the new bytes are in the file before the copy goes on.
                                     std::ofstream(file, std::ios::app) << "more";
                                 }
                             });
        ADD_FAILURE() << "copied";
    } catch (const ProjectOperationFailure& failure) {
        EXPECT_EQ(failure.code, Code::resourceIntegrityFailed);
        EXPECT_EQ(failure.message, "The background media changed during import.");
        // The source may have settled by the next attempt, unlike an unsupported format, so the
        // caller is told that trying again makes sense.
        EXPECT_TRUE(failure.retryable);
    }
}

// Covers a stop requested before the work begins, where not even the Assets folder may appear, and
// one requested in the middle of a copy.
TEST_F(ProjectBackgroundMediaFileCopierTest, CancellationLeavesNothingBehind) {
    const fs::path file = source("photo.png", media::encodeImage(8, 8, "PNG"));
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(copier_.stage(request(file), stop.get_token()), support::OperationCancelled);
    EXPECT_TRUE(stagedNames().empty());
    EXPECT_FALSE(fs::exists(package_ / "Assets"));

    std::stop_source midway;
    const fs::path large = source("large.png", std::string(3 * 1'048'576, 'y'));
    fs::create_directories(stagingFolder());
    EXPECT_THROW(
        copier_.copySnapshot(large, stagingFolder() / "media-b.png", 1 << 30, midway.get_token(),
                             [&](std::int64_t) { midway.request_stop(); }),
        support::OperationCancelled);
}

// Runs stage and commit with a fault at each of ten kinds of step, at four counts each, 40 rounds
// in all. Whatever fails, the destination is either absent or complete.
TEST_F(ProjectBackgroundMediaFileCopierTest, InjectedFaultAtAnyStepLeavesNoPartialDestination) {
    const std::string bytes = media::encodeImage(24, 24, "PNG");
    const fs::path file = source("photo.png", bytes);
    using support::FileOperationStep;
    for (FileOperationStep step :
         {FileOperationStep::open, FileOperationStep::read, FileOperationStep::write,
          FileOperationStep::fsync, FileOperationStep::lock, FileOperationStep::inspect,
          FileOperationStep::createDirectory, FileOperationStep::rename,
          FileOperationStep::fsyncDirectory, FileOperationStep::remove}) {
        for (int afterCount = 0; afterCount < 4; ++afterCount) {
            SCOPED_TRACE(std::string(support::toString(step)) + " after " +
                         std::to_string(afterCount));
            // A destination left by the round before would make commit fail with a conflict,
            // whatever the injected fault does.
            fs::remove_all(package_ / "Assets");
            bool failed = false;
            {
                // The block ends the fault before the checks and the clean-up below, which need
                // working file operations. The prepared copy is destroyed with its lease inside it
                // too, so a staging file left behind counts as an orphan by then.
                support::ScopedFileOperationFault fault(step, afterCount);
                try {
                    const PreparedProjectBackgroundMediaCopy copy = copier_.stage(request(file));
                    copier_.commit(copy);
                } catch (const std::exception&) {
                    failed = true;
                }
            }
            const fs::path destination = package_ / "Assets/Backgrounds/asset_beach.png";
            // A fault can strike after the move, for example while a directory is flushed, so an
            // exception together with a complete destination is allowed. A missing destination
            // without an exception is not.
            if (fs::exists(destination)) {
                EXPECT_EQ(media::readBytes(destination), bytes);
            } else {
                EXPECT_TRUE(failed);
            }
            copier_.cleanupOrphanedStaging(package_);
            EXPECT_TRUE(stagedNames().empty());
        }
    }
}

TEST_F(ProjectBackgroundMediaFileCopierTest, CleanupRemovesOnlyUnlockedStagingFiles) {
    // Held in an optional so that the test can destroy the copy, and with it the lease, before the
    // second clean-up.
    std::optional<PreparedProjectBackgroundMediaCopy> live =
        copier_.stage(request(source("photo.png", media::encodeImage(8, 8, "PNG"))));
    const fs::path staged = live->stagingURL;
    media::writeBytes(stagingFolder() / "media-orphan.png", "left behind");
    media::writeBytes(stagingFolder() / "other.png", "not ours");
    fs::create_directory(stagingFolder() / "nested");
    media::writeBytes(stagingFolder() / "nested" / "media-deep.png", "below");

    copier_.cleanupOrphanedStaging(package_);
    EXPECT_TRUE(fs::exists(staged));
    EXPECT_FALSE(fs::exists(stagingFolder() / "media-orphan.png"));
    EXPECT_TRUE(fs::exists(stagingFolder() / "other.png"));
    EXPECT_TRUE(fs::exists(stagingFolder() / "nested" / "media-deep.png"));

    // Once the prepared copy and its lease are gone, the staging file is an orphan.
    live.reset();
    copier_.cleanupOrphanedStaging(package_);
    EXPECT_FALSE(fs::exists(staged));
}

// Makes every flock of a staging file, in the calling thread and the threads it starts later,
// wait for `beforeLock` (given the path and whether the call may block). For a forked child only.
repository::testing::SystemCallInterception copierInterceptStagingLocks(
    std::function<void(const fs::path& file, bool blocking)> beforeLock) {
    return repository::testing::SystemCallInterception(
        __NR_flock, std::nullopt, [beforeLock = std::move(beforeLock)](const seccomp_data& call) {
            // The caller is this process: its descriptor names the file here too.
            std::error_code error;
            // flock receives only a descriptor, so the path is read back from /proc. For a file
            // already unlinked the link text gains a suffix at its end, which leaves the media-
            // prefix test below working.
            const fs::path file =
                fs::read_symlink("/proc/self/fd/" + std::to_string(call.args[0]), error);
            // Locks on other files go through without a callback. The error_code overload keeps a
            // failed lookup from throwing inside the handler.
            if (!error && file.filename().string().starts_with("media-"))
                beforeLock(file, (call.args[1] & LOCK_NB) == 0);
        });
}

// Another writer's orphan clean-up holds a new staging file's lock the moment the copy locks it:
// the copy waits for the clean-up, and makes the file again where the clean-up removed it. Either
// way the copy is staged whole, in one staging file.
TEST_F(ProjectBackgroundMediaFileCopierTest, AStagingFileACleanupHoldsIsWaitedForAndMadeAgain) {
    const std::string bytes = media::encodeImage(8, 8, "PNG");
    const fs::path photo = source("photo.png", bytes);
    for (const bool removes : {true, false}) {
        SCOPED_TRACE(removes ? "the clean-up removes it" : "the clean-up keeps it");
        // Clears what the round before left staged, because the child expects exactly one staging
        // file.
        for (const std::string& name : stagedNames())
            fs::remove(stagingFolder() / name);
        // Each fault is its own bit, so one exit code can carry several: a refused copy whose lock
        // was never held gives 1 + 4 = 5. Expectations that fail in the child would not reach this
        // process.
        enum Fault { refused = 1, wrongCopy = 2, neverHeld = 4, notIntercepted = 8 };
        const std::optional<int> exitCode =
            repository::testing::exitCodeOfForkedChild([&]() -> int {
                int cleanup = -1;
                bool held = false;
                // Plays the clean-up in two steps. Before the copier's first non-blocking lock it
                // takes the lock itself, so that attempt fails; when the copier then asks with a
                // blocking call, it lets go, so that call can proceed.
                const auto interception =
                    copierInterceptStagingLocks([&](const fs::path& file, bool blocking) {
                        if (!held && !blocking) {
                            // The clean-up found the file and locks it first.
                            cleanup = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
                            // This open creates a separate open file description, and flock locks
                            // belong to those, so the lock conflicts with the copier's even within
                            // one process.
                            held = cleanup >= 0 && ::flock(cleanup, LOCK_EX | LOCK_NB) == 0;
                        } else if (blocking && cleanup >= 0) {
                            // The file is unlinked while the lock is still held, so the copier can
                            // only obtain the lock of a file that no longer has a name. exchange
                            // resets the descriptor to -1, which turns later blocking calls into
                            // plain passes.
                            if (removes)
                                ::unlink(file.c_str());
                            ::close(std::exchange(cleanup, -1));
                        }
                    });
                if (!interception.installed())
                    return notIntercepted;
                int faults = 0;
                try {
                    const PreparedProjectBackgroundMediaCopy copy = copier_.stage(request(photo));
                    if (media::readBytes(copy.stagingURL) != bytes || stagedNames().size() != 1 ||
                        !copier_.matchesStagedCopy(copy))
                        faults |= wrongCopy;
                } catch (...) {
                    faults |= refused;
                }
                // Without this bit a round in which the lock was never contended would pass and
                // prove nothing.
                if (!held)
                    faults |= neverHeld;
                return faults;
            });
        ASSERT_TRUE(exitCode) << "the child did not exit";
        EXPECT_EQ(*exitCode, 0) << "faults (see Fault)";
    }
}

// A staging file can be needed although nobody holds its lock: a pending receipt that names it
// protects it from the clean-up.
TEST_F(ProjectBackgroundMediaFileCopierTest, CleanupKeepsTheStagingFileAPendingReceiptNeeds) {
    fs::create_directories(stagingFolder());
    media::writeBytes(stagingFolder() / "media-pending.png", "data");
    media::writeBytes(stagingFolder() / "media-orphan-1.png", "left behind");
    repository::testing::writePendingMediaReceipt(package_, "media-pending.png");

    // Inside the lock, and before a new copy is staged (outside the lock): only the orphan goes.
    copier_.cleanupOrphanedStaging(package_);
    EXPECT_EQ(stagedNames(), std::vector<std::string>{"media-pending.png"});
    const PreparedProjectBackgroundMediaCopy copy =
        copier_.stage(request(source("photo.png", media::encodeImage(8, 8, "PNG"))));
    EXPECT_TRUE(fs::exists(stagingFolder() / "media-pending.png"));
    // Leaves only media-pending.png, so that the count of 2 below means that file and the new
    // orphan.
    copier_.discard(copy);

    // A receipt that cannot be read might name any of them: nothing is deleted.
    media::writeBytes(stagingFolder() / "media-orphan-2.png", "left behind");
    media::writeBytes(package_ / ".transactions/scene-v1/pending.json", "{not json");
    copier_.cleanupOrphanedStaging(package_);
    EXPECT_EQ(stagedNames().size(), 2u);

    // With no receipt left, neither file is protected and both go.
    fs::remove(package_ / ".transactions/scene-v1/pending.json");
    copier_.cleanupOrphanedStaging(package_);
    EXPECT_TRUE(stagedNames().empty());
}

// One pass over 600 files examines 512 and leaves 600 - 512 = 88; the second pass is under the
// limit and empties the folder. The names have no extension, so the media- prefix alone marks them
// as staging files.
TEST_F(ProjectBackgroundMediaFileCopierTest, CleanupExaminesAtMost512EntriesPerPass) {
    fs::create_directories(stagingFolder());
    for (int index = 0; index < 600; ++index) {
        media::writeBytes(stagingFolder() / ("media-" + std::to_string(index)), "x");
    }
    copier_.cleanupOrphanedStaging(package_);
    EXPECT_EQ(stagedNames().size(), 88u);
    copier_.cleanupOrphanedStaging(package_);
    EXPECT_TRUE(stagedNames().empty());
}

// Takes one recovery record through the states that can be found on disk: damaged staging file,
// good staging file, destination already in place, and destination with other contents.
TEST_F(ProjectBackgroundMediaFileCopierTest, CommitOrRecoverDecidesFromTheFiles) {
    const std::string bytes = media::encodeImage(8, 8, "PNG");
    const std::string digest = "sha256:" + support::sha256Hex(bytes);
    fs::create_directories(stagingFolder());
    SceneMutationMediaRecoveryDescriptor descriptor;
    descriptor.stagingRelativePath = ".transactions/scene-v1/media-staging/media-r.png";
    descriptor.finalRelativePath = "Assets/Backgrounds/asset_beach.png";
    descriptor.byteCount = static_cast<std::int64_t>(bytes.size());
    descriptor.sha256 = digest;
    descriptor.contentTypeIdentifier = "public.png";
    const PreparedProjectBackgroundMediaCopy copy = copier_.preparedCopy(descriptor, package_);
    EXPECT_EQ(copy.stagingURL, package_ / descriptor.stagingRelativePath);
    EXPECT_EQ(copy.projectRelativePath, descriptor.finalRelativePath);
    // The copy is rebuilt from a record and not staged by this copier, so there is no lease, and
    // matching has to rest on the recorded size and digest.
    EXPECT_EQ(copy.stagingLease, nullptr);

    // No destination, staged bytes that differ from the record.
    media::writeBytes(copy.stagingURL, std::string(bytes.size(), 'z'));
    // The filler has the recorded size, so only the digest can tell it from the real bytes.
    EXPECT_EQ(codeOf([&] { copier_.commitOrRecover(copy); }), Code::resourceIntegrityFailed);

    media::writeBytes(copy.stagingURL, bytes);
    // The result tells whether the call put the file in place: true here, false below when the
    // destination already matches.
    EXPECT_TRUE(copier_.commitOrRecover(copy));
    EXPECT_EQ(media::readBytes(copy.destinationURL), bytes);

    // Already in place: nothing is touched.
    const auto modified = fs::last_write_time(copy.destinationURL);
    EXPECT_FALSE(copier_.commitOrRecover(copy));
    EXPECT_EQ(fs::last_write_time(copy.destinationURL), modified);

    // Again the same size with other bytes. A destination that does not match is reported as a
    // conflict, not as a damaged staging file.
    media::writeBytes(copy.destinationURL, std::string(bytes.size(), 'q'));
    EXPECT_EQ(codeOf([&] { copier_.commitOrRecover(copy); }), Code::destinationConflict);

    copier_.discard(copy);
    EXPECT_FALSE(fs::exists(copy.stagingURL));
}

// Another process rewrites the staged copy the moment before it is moved into place, with the
// same size and its times put back: the move itself gives the copy a new status-change time,
// which hides the rewrite, so the digest cache that every check of the project shares, and that
// outlives the process, must not take the copier's word for it.
TEST_F(ProjectBackgroundMediaFileCopierTest,
       ACopyRewrittenJustBeforeItsMoveIsReadByTheDigestCache) {
    const std::string bytes = media::encodeImage(40, 30, "PNG");
    const fs::path file = source("Beach.png", bytes);
    enum Fault { notIntercepted = 1, notRewritten = 2, takenAsKnown = 4, notChanged = 8 };
    const std::optional<int> exitCode = repository::testing::exitCodeOfForkedChild([&]() -> int {
        const PreparedProjectBackgroundMediaCopy copy = copier_.stage(request(file));
        bool rewritten = false;
        // Triggers only on a renameat2 whose flags argument, number 4, has RENAME_NOREPLACE, the
        // mode that fails instead of overwriting. The handler runs before the call takes effect,
        // so the rewrite lands between the copier's last check and the move.
        const repository::testing::SystemCallInterception interception(
            __NR_renameat2,
            repository::testing::SystemCallInterception::ArgumentFlags{4, RENAME_NOREPLACE},
            [&](const seccomp_data& call) {
                // The argument is a pointer into the memory of the calling process, which can be
                // read directly because the handler runs in that same process.
                const fs::path from = reinterpret_cast<const char*>(call.args[1]);
                if (from != copy.stagingURL)
                    return;
                const int descriptor = ::open(from.c_str(), O_WRONLY | O_CLOEXEC);
                struct stat before {};
                const std::string other(bytes.size(), 'q');
                rewritten = descriptor >= 0 && ::fstat(descriptor, &before) == 0 &&
                            ::pwrite(descriptor, other.data(), other.size(), 0) ==
                                static_cast<ssize_t>(other.size());
                // Size, access time and modification time are now as before the write. The
                // status-change time cannot be set this way, but the move updates it in any case.
                const struct timespec times[2] = {before.st_atim, before.st_mtim};
                rewritten = rewritten && ::futimens(descriptor, times) == 0;
                ::close(descriptor);
            });
        if (!interception.installed())
            return notIntercepted;
        copier_.commit(copy);
        support::FileDigestCache& digests = support::FileDigestCache::shared();
        // The counter is read before the check, so that a rise proves the cache hashed the file.
        // Had it trusted the copier's digest, the count would stay the same and the state would
        // not be changed, giving 4 + 8 = 12.
        const std::size_t reads = digests.hashedFileCount();
        const support::FileDigestState state =
            digests.check(copy.destinationURL, copy.byteCount, copy.sha256);
        return (rewritten ? 0 : notRewritten) |
               (digests.hashedFileCount() == reads ? takenAsKnown : 0) |
               (state == support::FileDigestState::changed ? 0 : notChanged);
    });
    ASSERT_TRUE(exitCode) << "the child did not exit";
    EXPECT_EQ(*exitCode, 0) << "faults (see Fault)";
}

// A copy this process staged is checked by its identity and the digest taken while it was
// copied, before and after the move, without being read again; a later change of one byte in
// place makes the checks read the file and refuse it.
TEST_F(ProjectBackgroundMediaFileCopierTest, UnchangedCopyIsNotReadAgainButAChangedOneIs) {
    const std::string bytes = media::encodeImage(40, 30, "PNG");
    const fs::path file = source("Beach.png", bytes);
    const PreparedProjectBackgroundMediaCopy copy = copier_.stage(request(file));
    // From here on injected reads fail, so the four calls below can succeed only if they do not
    // need the file's contents.
    support::FileOperationFaultInjector::failAlwaysFrom(support::FileOperationStep::read);
    EXPECT_TRUE(copier_.matchesStagedCopy(copy));
    copier_.commit(copy);
    EXPECT_TRUE(copier_.matchesCommittedCopy(copy));
    EXPECT_FALSE(copier_.commitOrRecover(copy));
    // The shared cache has to read the file next, which the injected fault would prevent.
    support::FileOperationFaultInjector::clear();
    // The digest cache that every check of the project shares reads the placed copy itself: the
    // move could have hidden a change.
    support::FileDigestCache& digests = support::FileDigestCache::shared();
    const std::size_t reads = digests.hashedFileCount();
    EXPECT_EQ(digests.check(copy.destinationURL, copy.byteCount, copy.sha256),
              support::FileDigestState::matches);
    EXPECT_EQ(digests.hashedFileCount(), reads + 1);

    // The helper waits before it writes, so the change gets a later timestamp even where file
    // times are coarse; the size stays the same.
    ASSERT_TRUE(testing::changeLastByteInPlace(copy.destinationURL));
    EXPECT_FALSE(copier_.matchesCommittedCopy(copy));
    EXPECT_EQ(digests.check(copy.destinationURL, copy.byteCount, copy.sha256),
              support::FileDigestState::changed);
    EXPECT_EQ(codeOf([&] { copier_.commitOrRecover(copy); }), Code::destinationConflict);

    auto other = request(file);
    // A different asset ID gives a free destination. With asset_beach the changed file already
    // placed there would be reported as a conflict before the staged bytes mattered.
    other.reference.assetID = "asset_dune";
    const PreparedProjectBackgroundMediaCopy staged = copier_.stage(other);
    ASSERT_TRUE(testing::changeLastByteInPlace(staged.stagingURL));
    EXPECT_FALSE(copier_.matchesStagedCopy(staged));
    // The same one-byte change is a conflict at the destination but an integrity failure in
    // staging, and the refused copy must not reach its destination.
    EXPECT_EQ(codeOf([&] { copier_.commitOrRecover(staged); }), Code::resourceIntegrityFailed);
    EXPECT_FALSE(fs::exists(staged.destinationURL));
}

// Hashing accepts only a regular file with contents. An empty file, a link to a good file, the
// package directory itself and a missing name all end in the same integrity failure, as does a
// record whose digest differs.
TEST_F(ProjectBackgroundMediaFileCopierTest, HashingAndChecksumsRefuseUnsafeFiles) {
    const std::string bytes = "payload";
    media::writeBytes(package_ / "file.bin", bytes);
    const auto digest = copier_.hashRegularFile(package_ / "file.bin");
    EXPECT_EQ(digest.byteCount, 7);
    EXPECT_EQ(digest.sha256, "sha256:" + support::sha256Hex(bytes));

    media::writeBytes(package_ / "empty.bin", "");
    fs::create_symlink(package_ / "file.bin", package_ / "link.bin");
    for (const char* name : {"empty.bin", "link.bin", ".", "missing.bin"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(codeOf([&] { copier_.hashRegularFile(package_ / name); }),
                  Code::resourceIntegrityFailed);
    }

    scene::SceneBackgroundAssetRecord record;
    record.relativePath = "file.bin";
    record.byteCount = digest.byteCount;
    record.sha256 = digest.sha256;
    // Matching size and digest must pass without an exception; one thrown here would fail the
    // test.
    copier_.validateChecksums({record}, package_, {});
    record.sha256 = "sha256:" + std::string(64, '0');
    EXPECT_EQ(codeOf([&] { copier_.validateChecksums({record}, package_, {}); }),
              Code::resourceIntegrityFailed);
    record.relativePath = "../sources/x";
    EXPECT_EQ(codeOf([&] { copier_.validateChecksums({record}, package_, {}); }),
              Code::resourceIntegrityFailed);
}

// The extension is compared without regard to case, so Other.MIREL is accepted. Alias.mirel has
// the right name and leads to a valid package but is a link, and Plain is a real directory without
// the extension.
TEST_F(ProjectBackgroundMediaFileCopierTest, PackageMustBeAnOwnedMirelDirectory) {
    const fs::path upper = temporary_.path() / "Other.MIREL";
    fs::create_directory(upper);
    EXPECT_NO_THROW(copier_.validatePackage(upper));

    fs::create_directory_symlink(package_, temporary_.path() / "Alias.mirel");
    fs::create_directory(temporary_.path() / "Plain");
    for (const fs::path& path : {temporary_.path() / "Alias.mirel", temporary_.path() / "Plain"}) {
        SCOPED_TRACE(path.string());
        try {
            copier_.validatePackage(path);
            ADD_FAILURE() << "accepted";
        } catch (const ProjectOperationFailure& failure) {
            EXPECT_EQ(failure.code, Code::projectUnreadable);
            EXPECT_EQ(failure.message, "The destination project package is unsafe.");
        }
    }
}

// The extension is lower-cased, also beyond ASCII, and must have 1 to 16 characters: the 16-letter
// entry passes and the 17-letter one gives nullopt. A hyphen or a dot inside it refuses the whole
// text instead of being dropped.
TEST(ProjectBackgroundMediaFileCopierRulesTest, FilenameExtensionRule) {
    struct Case {
        const char* input;
        std::optional<std::string> expected;
    };
    for (const Case& testCase : std::vector<Case>{
             {"JPEG", "jpeg"},
             {"Mp4", "mp4"},
             {"ÉTÉ", "été"},
             {"abcdefghijklmnop", "abcdefghijklmnop"},
             {"abcdefghijklmnopq", std::nullopt},
             {"mp-4", std::nullopt},
             {"m.p4", std::nullopt},
             {"", std::nullopt},
         }) {
        EXPECT_EQ(ProjectBackgroundMediaFileCopier::safeFilenameExtension(testCase.input),
                  testCase.expected)
            << testCase.input;
    }
}

// 16384 x 8192 is the largest size accepted here, and half a row more is refused. Fractions below
// 1 are fine, zero is not. NaN compares false with every number, so a check that only looks for
// values that are too large would let it through.
TEST(ProjectBackgroundMediaFileCopierRulesTest, NaturalSizeBounds) {
    EXPECT_TRUE(ProjectBackgroundMediaFileCopier::safeNaturalSize(16384, 8192));
    EXPECT_TRUE(ProjectBackgroundMediaFileCopier::safeNaturalSize(0.5, 1));
    EXPECT_FALSE(ProjectBackgroundMediaFileCopier::safeNaturalSize(16384, 8192.5));
    EXPECT_FALSE(ProjectBackgroundMediaFileCopier::safeNaturalSize(16385, 1));
    EXPECT_FALSE(ProjectBackgroundMediaFileCopier::safeNaturalSize(0, 10));
    EXPECT_FALSE(ProjectBackgroundMediaFileCopier::safeNaturalSize(std::nan(""), 10));
}

}  // namespace
}  // namespace mirel::repository
