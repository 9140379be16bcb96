/*
 * Copies a chosen image or movie into a project package in two steps: the bytes are streamed into
 * a locked staging file while being hashed and test-decoded, and later a rename that refuses to
 * overwrite moves that file under Assets/Backgrounds. `stage` yields the prepared copy that
 * `commitOrRecover`, `commit`, `discard` and the match checks work from; `preparedCopy` rebuilds
 * such a value from a stored descriptor. Two things keep the orphan clean-up away from a staging
 * file: the lock held through its lease, and a pending receipt that names it. Size and digest
 * identify a copy, and KnownMediaCopies can spare rereading the bytes.
 */
#include "Mirel/Repository/MediaImport/ProjectBackgroundMediaFileCopier.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QString>

#include <cerrno>
#include <cmath>
#include <future>
#include <set>
#include <system_error>
#include <vector>

#include "Mirel/Repository/Library/ProjectLockManager.h"
#include "Mirel/Repository/Library/RepositoryFailures.h"
#include "Mirel/Repository/MediaImport/KnownMediaCopies.h"
#include "Mirel/Repository/MediaImport/MediaDecodingFailure.h"
#include "Mirel/Repository/MediaImport/MediaFileAccess.h"
#include "Mirel/Repository/MediaImport/MediaFileWriteProgress.h"
#include "Mirel/Repository/MediaImport/MediaImageFileReader.h"
#include "Mirel/Repository/MediaImport/MediaVideoFileReader.h"
#include "Mirel/Repository/MediaImport/ProjectMediaCopyJournal.h"
#include "Mirel/Repository/MediaImport/SceneMutationMediaRecoveryDescriptor.h"
#include "Mirel/Repository/MediaImport/SceneMutationMediaRecoveryValidator.h"
#include "Mirel/Repository/Transactions/SceneMutationTransactionReceiptStore.h"
#include "Mirel/Scene/BackgroundMedia/MediaContentTypeTable.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetRecord.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundMediaValidator.h"
#include "Mirel/Scene/BackgroundMedia/SceneMediaPackagePaths.h"
#include "Mirel/Scene/BackgroundMedia/SceneMediaTextRules.h"
#include "Mirel/Scene/Project/ProjectRequestValidator.h"
#include "Mirel/Support/AtomicFile.h"
#include "Mirel/Support/FileDescriptor.h"
#include "Mirel/Support/FileOperationFailure.h"
#include "Mirel/Support/FileOperationFaults.h"
#include "Mirel/Support/FileSystemCalls.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Support/SHA256.h"
#include "Mirel/Support/UUID.h"

namespace mirel::repository {

namespace {

// How often a staging file removed by another writer's orphan clean-up before it was locked is
// made again.
constexpr int kMaximumStagingCreations = 8;

using scene::ProjectOperationFailure;
using support::FileOperationFailure;
using support::FileOperationStep;
using Code = ProjectOperationFailure::Code;

// Digests are kept and compared as whole text with this prefix in front, 7 characters plus 64 hex
// digits, so a bare hex digest never equals a stored one.
constexpr std::string_view kSHA256DigestPrefix = "sha256:";
constexpr std::string_view kPackageExtension = "mirel";
constexpr const char* kStagingDirectoryName = "media-staging";
constexpr const char* kAssetsDirectoryName = "Assets";
constexpr const char* kBackgroundsDirectoryName = "Backgrounds";
// Counted in characters after lowercasing: 16 pass, 17 are refused.
constexpr std::size_t kMaximumExtensionCharacters = 16;

// Code, text and retry advice vary between the failures built here; the remaining two arguments
// are the same for all of them.
ProjectOperationFailure backgroundCopyFailure(Code code, const char* message, bool retryable,
                                              const char* suggestedAction) {
    return ProjectOperationFailure(code, message, retryable, true, std::nullopt, suggestedAction);
}

// Runs the fault seam for `step`; a fault behaves as the system call failing with its errno.
bool faultInjected(FileOperationStep step) {
    // Callers write `faultInjected(step) || call() != 0`, so an injected fault skips the real call
    // and the error branch reads the injected errno just as it would a real one. A result of zero
    // means no fault.
    if (const int injected = support::FileOperationFaultInjector::consult(step)) {
        errno = injected;
        return true;
    }
    return false;
}

// Drops the reason when lstat fails, for callers that treat any failure as having no status. Where
// a missing entry must be told apart from another error, `resourceValues` is used instead.
std::optional<struct stat> linkStatus(const std::filesystem::path& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return status;
}

// Compares with the effective user, the identity file access is checked against, not the real one.
bool isOwnedByEffectiveUser(const struct stat& status) {
    return status.st_uid == ::geteuid();
}

// Device and inode tell a replaced file, size and modification time one rewritten in place. Both
// sides come from fstat or an equivalent on one open descriptor, taken before and after reading
// it.
bool sameFileIdentity(const struct stat& lhs, const struct stat& rhs) {
    return lhs.st_dev == rhs.st_dev && lhs.st_ino == rhs.st_ino && lhs.st_size == rhs.st_size &&
           lhs.st_mtim.tv_sec == rhs.st_mtim.tv_sec && lhs.st_mtim.tv_nsec == rhs.st_mtim.tv_nsec;
}

// The entry's own status (links not followed); errors other than a missing entry pass through.
std::optional<struct stat> resourceValues(const std::filesystem::path& path) {
    struct stat status {};
    if (faultInjected(FileOperationStep::inspect) || ::lstat(path.c_str(), &status) != 0) {
        // An injected ENOENT also counts as a missing entry, since the fault takes the same branch
        // as lstat.
        if (errno == ENOENT) {
            return std::nullopt;
        }
        throw FileOperationFailure(FileOperationStep::inspect, path, errno);
    }
    return status;
}

// Runs while another failure is on its way out, so the result of unlink is dropped and cannot
// replace that failure. A file that was never created is no problem here.
void removeCopyIgnoringErrors(const std::filesystem::path& path) {
    ::unlink(path.c_str());
}

// Repeats a read that a signal interrupted before any byte arrived. It may still return fewer
// bytes than asked for, and 0 at the end of the file, so callers loop until 0.
ssize_t readRetrying(int descriptor, char* buffer, std::size_t size) {
    ssize_t count = 0;
    do {
        count = ::read(descriptor, buffer, size);
    } while (count < 0 && errno == EINTR);
    return count;
}

// The names of the staging files the package's pending transaction receipt still needs: an
// interrupted import is completed from its staged copy, so deleting that file would leave the
// project unrecoverable. Nothing when the receipt cannot be read or understood, in which case no
// staging file may be deleted.
std::optional<std::set<std::string>> stagingNamesOfPendingReceipt(
    const std::filesystem::path& package) {
    try {
        const std::optional<SceneMutationTransactionReceipt> pending =
            SceneMutationTransactionReceiptStore(MediaFileAccess::standardized(package))
                .loadPending();
        // An empty set and no set mean different things to the clean-up: empty says that no
        // staging file is needed, while nullopt says that this is unknown and ends the pass.
        std::set<std::string> names;
        if (pending && pending->mediaRecovery) {
            const SceneMutationMediaRecoveryDescriptor descriptor =
                SceneMutationMediaRecoveryDescriptor::fromJSON(*pending->mediaRecovery);
            // The receipt stores a path relative to the package, but the clean-up compares bare
            // directory entries, so only the last component is kept.
            names.insert(std::filesystem::path(descriptor.stagingRelativePath).filename());
        }
        return names;
    } catch (...) {
        // Whatever went wrong, from an unreadable receipt to a descriptor that does not parse,
        // leads to the cautious answer instead of an exception.
        return std::nullopt;
    }
}

}  // namespace

// MARK: failures

ProjectOperationFailure ProjectBackgroundMediaFileCopier::unsupportedFormatFailure() {
    // Not retryable, because the same file would be refused again.
    return backgroundCopyFailure(Code::unsupportedFormat,
                                 "The selected background media is unsupported or too large.",
                                 false, "Choose a valid image or movie file.");
}

// Also the answer when a staging folder, a lock or a stored copy is not in the expected state, not
// just when the source changed while it was read.
ProjectOperationFailure ProjectBackgroundMediaFileCopier::integrityFailure() {
    return backgroundCopyFailure(Code::resourceIntegrityFailed,
                                 "The background media changed during import.", true,
                                 "Close other editors and import the media again.");
}

ProjectOperationFailure ProjectBackgroundMediaFileCopier::sourceAccessFailure(int errorNumber) {
    // EACCES and EPERM become permissionDenied; another error such as ENOENT or EIO becomes
    // resourceIntegrityFailed with the same message. The caller must pass errno before another
    // call can overwrite it.
    const bool denied = errorNumber == EACCES || errorNumber == EPERM;
    return backgroundCopyFailure(denied ? Code::permissionDenied : Code::resourceIntegrityFailed,
                                 "Mirel could not safely read the selected media file.", true,
                                 "Choose the file again and allow access.");
}

ProjectOperationFailure ProjectBackgroundMediaFileCopier::stagingFailure() {
    return backgroundCopyFailure(Code::projectLibraryUnavailable,
                                 "Mirel could not stage the background media.", true,
                                 "Check available storage and retry.");
}

ProjectOperationFailure ProjectBackgroundMediaFileCopier::unsafePackageFailure() {
    return backgroundCopyFailure(Code::projectUnreadable,
                                 "The destination project package is unsafe.", false,
                                 "Reopen the project from the Dashboard.");
}

// Raised when the destination name is taken by something that is not this copy, whether that is
// seen by an early look or by the rename itself.
ProjectOperationFailure ProjectBackgroundMediaFileCopier::destinationConflictFailure() {
    return backgroundCopyFailure(Code::destinationConflict,
                                 "A project asset already uses this background identity.", false,
                                 "Replay the exact operation or start a new import.");
}

// MARK: staging

PreparedProjectBackgroundMediaCopy ProjectBackgroundMediaFileCopier::stage(
    const ProjectBackgroundMediaCopyRequest& request, std::stop_token stop) const {
    // Both identifiers are checked before the disk is touched, as the asset identifier becomes
    // part of a file name below.
    scene::ProjectRequestValidator::validateRequestID(request.operationID);
    scene::SceneBackgroundMediaValidator::validateAssetID(request.reference.assetID);

    const std::filesystem::path package = MediaFileAccess::standardized(request.projectPackageURL);
    validatePackage(package);

    const std::filesystem::path source = MediaFileAccess::standardized(request.sourceURL);
    // The status is that of the entry itself, so a symbolic link fails the regular-file test below
    // even when it points to a good image.
    const std::optional<struct stat> sourceStatus = resourceValues(source);
    if (!sourceStatus) {
        throw FileOperationFailure(FileOperationStep::inspect, source, ENOENT);
    }
    const bool isVideo = request.reference.kind == scene::SceneBackgroundMediaKind::video;
    const std::int64_t limit = isVideo ? kMaximumVideoBytes : kMaximumImageBytes;
    // An early refusal that costs no staging file. `copySnapshot` repeats the test on the opened
    // descriptor, because the path may lead to another file by then.
    if (!S_ISREG(sourceStatus->st_mode) || sourceStatus->st_size < 1 ||
        sourceStatus->st_size > limit) {
        throw unsupportedFormatFailure();
    }

    const scene::MediaContentTypeTable types;
    // The type reported for the file comes first and the name's extension is only the fallback.
    // Either way the type must belong to the family of the requested kind, so a movie cannot be
    // staged as an image.
    std::optional<std::string> contentType = types.reportedContentType(source);
    if (!contentType) {
        contentType = types.typeForFilenameExtension(MediaFileAccess::lowercasedExtension(source));
    }
    const scene::MediaContentFamily family =
        isVideo ? scene::MediaContentFamily::movie : scene::MediaContentFamily::image;
    if (!contentType || !types.conforms(*contentType, family)) {
        throw unsupportedFormatFailure();
    }
    std::optional<std::string> extension = types.preferredFilenameExtension(*contentType);
    if (!extension) {
        // The path's extension includes its dot: "photo.PNG" gives ".PNG", then "PNG", and
        // `safeFilenameExtension` makes it "png". A name without an extension stays empty and is
        // refused there.
        std::string own = source.extension().string();
        extension = own.empty() ? own : own.substr(1);
    }
    extension = safeFilenameExtension(*extension);
    if (!extension) {
        throw unsupportedFormatFailure();
    }

    // Asked before anything below creates or deletes an entry, so a read-only project gets its own
    // failure and not a failed mkdir.
    if (!ProjectLockManager::isPackageWritable(package)) {
        throw RepositoryFailures::projectReadOnly();
    }
    // Leftovers go first, which frees their space before the new copy needs it. The new staging
    // file does not exist yet, so this pass cannot meet it.
    removeOrphanedStaging(package);
    const std::optional<std::filesystem::path> stagingFolder = stagingDirectory(package, true);
    if (!stagingFolder) {
        throw integrityFailure();
    }
    // The copy is recorded there before it is placed: an unusable journal refuses the import now.
    ProjectMediaCopyJournal(package).prepareFolder();
    // The final name depends only on the asset identifier and the extension, so repeating an
    // import aims at the same destination, where `commitOrRecover` can recognise the earlier copy.
    const std::string finalName = request.reference.assetID + "." + *extension;
    const std::filesystem::path destination =
        package / kAssetsDirectoryName / kBackgroundsDirectoryName / finalName;
    if (!scene::SceneMediaPackagePaths::isDescendant(destination, package)) {
        throw integrityFailure();
    }
    // The fresh UUID gives each attempt its own staging file, and the shared prefix is what the
    // orphan clean-up looks for. Staging lies inside the package, so the later rename need not
    // copy bytes.
    const std::filesystem::path staging =
        *stagingFolder / (std::string(SceneMutationMediaRecoveryValidator::kStagingFilePrefix) +
                          support::makeLowercaseUUIDString() + "." + *extension);

    SnapshotCopy snapshot;
    try {
        snapshot = copySnapshotProvingDecodable(source, staging, limit, sourceStatus->st_size,
                                                isVideo, stop);
    } catch (...) {
        // Covers a failed copy, a failed decoding proof and cancellation alike: nobody receives
        // the prepared copy then, so nobody else would discard its file.
        removeCopyIgnoringErrors(staging);
        throw;
    }

    PreparedProjectBackgroundMediaCopy copy;
    copy.projectRelativePath =
        std::string(SceneMutationMediaRecoveryValidator::kBackgroundsDirectoryPath) + finalName;
    copy.byteCount = snapshot.byteCount;
    copy.sha256 = std::move(snapshot.sha256);
    copy.contentTypeIdentifier = *contentType;
    copy.stagingURL = staging;
    copy.destinationURL = destination;
    // The lock travels with the prepared copy. Dropping the lease before a receipt names the
    // staging file would leave that file open to removal by another import's clean-up.
    copy.stagingLease = std::move(snapshot.lease);
    return copy;
}

// Copies the source into a new, locked staging file and hashes the same chunks it writes, so the
// digest describes what was staged and needs no second reading. `progress` is called after each
// written chunk with the total so far; an exception leaves the staging file for the caller to
// remove.
ProjectBackgroundMediaFileCopier::SnapshotCopy ProjectBackgroundMediaFileCopier::copySnapshot(
    const std::filesystem::path& source, const std::filesystem::path& staging,
    std::int64_t maximumBytes, std::stop_token stop, const CopyProgress& progress) const {
    support::FileDescriptor input = MediaFileAccess::openForReading(source);
    if (!input) {
        throw sourceAccessFailure(errno);
    }
    struct stat before {};
    // Checked on the open descriptor, so the limits apply to the very file that is read below. The
    // status is kept for the comparison after the last read.
    if (::fstat(input.get(), &before) != 0 || !S_ISREG(before.st_mode) || before.st_size < 1 ||
        before.st_size > maximumBytes) {
        throw unsupportedFormatFailure();
    }

    support::FileDescriptor output;
    // The orphan clean-up of another writer may find the file between its creation and its lock,
    // and remove it as an orphan: a file no longer at its path once locked is made again.
    for (int attempt = 0;; ++attempt) {
        // O_EXCL together with O_NOFOLLOW refuses any entry already at the path, links included,
        // and mode 0600 keeps the copy private to the user. When a fault is injected `output`
        // stays empty and errno holds its code.
        if (!faultInjected(FileOperationStep::open)) {
            output.reset(::open(staging.c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        }
        if (!output) {
            // A full disk or an exhausted quota gets its own failure, since the user can act on
            // it; other errors, such as EEXIST, share the general staging failure.
            if (errno == ENOSPC || errno == EDQUOT)
                throw RepositoryFailures::noSpaceLeft(staging.parent_path());
            throw stagingFailure();
        }
        if (faultInjected(FileOperationStep::lock)) {
            throw integrityFailure();
        }
        if (::flock(output.get(), LOCK_EX | LOCK_NB) != 0) {
            // Another writer's orphan clean-up holds the new file for the moment it takes to
            // decide about it: the lock is waited for, and a file it removed is made again below.
            int locked = -1;
            // Only a lock held elsewhere is waited for. Any other flock error leaves `locked` at
            // -1 and ends the import.
            if (errno == EWOULDBLOCK) {
                do {
                    locked = ::flock(output.get(), LOCK_EX);
                } while (locked != 0 && errno == EINTR);
            }
            if (locked != 0) {
                throw integrityFailure();
            }
        }
        struct stat opened {};
        struct stat named {};
        // A lock on an unlinked file protects nothing, so the locked file must still have a name
        // and that name must lead to the same inode. Once this holds, the clean-up's non-blocking
        // lock fails and it passes the file by.
        if (::fstat(output.get(), &opened) == 0 && opened.st_nlink > 0 &&
            ::lstat(staging.c_str(), &named) == 0 && named.st_dev == opened.st_dev &&
            named.st_ino == opened.st_ino) {
            break;
        }
        // Attempts count from 0, so the first file and eight replacements may be lost; the ninth
        // loss gives up with attempt equal to 8.
        if (attempt >= kMaximumStagingCreations) {
            throw integrityFailure();
        }
        // Closing the descriptor releases the useless lock and empties `output`, so that an
        // injected open fault in the next round is seen as a failure.
        output.reset();
    }
    // From here the lease owns the descriptor and with it the lock; all writes go through
    // `lease->descriptor()`.
    auto lease = std::make_shared<ProjectBackgroundMediaStagingLease>(std::move(output));

    support::throwIfCancelled(stop);
    support::SHA256Hasher hasher;
    std::vector<char> buffer(kChunkBytes);
    std::int64_t total = 0;
    while (true) {
        const ssize_t count = faultInjected(FileOperationStep::read)
                                  ? -1
                                  : readRetrying(input.get(), buffer.data(), buffer.size());
        if (count < 0) {
            throw FileOperationFailure(FileOperationStep::read, source, errno);
        }
        if (count == 0) {
            break;
        }
        total += count;
        // The source may grow while it is read, so the limit is applied to the bytes received and
        // not just to the size seen at the start. The chunk that crosses it is neither hashed nor
        // written.
        if (total > maximumBytes) {
            throw unsupportedFormatFailure();
        }
        const std::string_view chunk(buffer.data(), static_cast<std::size_t>(count));
        hasher.update(chunk);
        const int writeError = faultInjected(FileOperationStep::write)
                                   ? errno
                                   : support::detail::writeAll(lease->descriptor(), chunk);
        if (writeError != 0) {
            throw FileOperationFailure(FileOperationStep::write, staging, writeError);
        }
        // Reported only after the write, so a reader following the progress never counts on bytes
        // that are not in the file yet.
        if (progress) {
            progress(total);
        }
        support::throwIfCancelled(stop);
    }
    // The bytes are flushed before the copy is reported as staged, so that a receipt written later
    // does not refer to data that a power loss could still take away.
    const int syncError = faultInjected(FileOperationStep::fsync)
                              ? errno
                              : support::detail::fsyncRetrying(lease->descriptor());
    if (syncError != 0) {
        throw FileOperationFailure(FileOperationStep::fsync, staging, syncError);
    }

    struct stat after {};
    // A source edited, truncated or extended during the copy could yield a mix of old and new
    // bytes. With 5000 bytes copied and a final size of 6000, for example, the copy is refused.
    if (::fstat(input.get(), &after) != 0 || !sameFileIdentity(before, after) ||
        total != after.st_size) {
        throw integrityFailure();
    }
    std::string digest = std::string(kSHA256DigestPrefix) + hasher.finalizeHex();
    // The staged file as flushed: its later checks compare this identity instead of rereading it.
    struct stat staged {};
    // If this fstat fails only the shortcut is lost: later checks find no known identity and hash
    // the file.
    if (::fstat(lease->descriptor(), &staged) == 0) {
        KnownMediaCopies::remember(staged, total, digest);
    }
    return {total, std::move(digest), std::move(lease)};
}

// Runs the copy on the calling thread and the decoding proof on a second one, and returns only
// when both have succeeded. A proof that fails early does not interrupt the copy; its failure
// appears once the copy is complete.
ProjectBackgroundMediaFileCopier::SnapshotCopy
ProjectBackgroundMediaFileCopier::copySnapshotProvingDecodable(const std::filesystem::path& source,
                                                               const std::filesystem::path& staging,
                                                               std::int64_t maximumBytes,
                                                               std::int64_t expectedBytes,
                                                               bool isVideo,
                                                               std::stop_token stop) const {
    // The proof starts once the staging file exists and holds its first chunk, and reads the
    // bytes as they are copied instead of waiting for the copy to be flushed.
    const auto prove = [this, &staging, isVideo, stop](const MediaFileWriteProgress* progress) {
        if (isVideo) {
            validateDecodableVideo(staging, stop, progress);
        } else {
            validateDecodableImage(staging, stop, progress);
        }
    };
    // Declared before the future because the proof holds a pointer to it; it must outlive the
    // thread on every way out.
    MediaFileWriteProgress written(expectedBytes);
    std::future<void> proof;
    bool proofStarted = false;
    const auto progress = [&](std::int64_t copiedBytes) {
        written.advance(copiedBytes);
        if (!proofStarted) {
            // Set before the launch, so a launch that fails is not tried again for each following
            // chunk. The future then stays invalid, which selects the later proof below.
            proofStarted = true;
            try {
                proof = std::async(std::launch::async, prove, &written);
            } catch (const std::system_error&) {
                // No thread to spare: the proof runs after the copy.
            }
        }
    };
    SnapshotCopy snapshot;
    try {
        snapshot = copySnapshot(source, staging, maximumBytes, stop, progress);
    } catch (...) {
        // The progress is ended before the wait, so that the proof is not left expecting bytes
        // that will not come.
        written.finish(false);
        if (proof.valid()) {
            // Waits without fetching the result: the thread still uses `staging` and `written`,
            // and the copy's failure is the one to report, not the proof's reaction to it.
            proof.wait();
        }
        throw;
    }
    written.finish(true);
    if (proof.valid()) {
        // Rethrows the proof's failure on this thread, from where it reaches the removal of the
        // staging file in `stage`.
        proof.get();
    } else {
        // No proof is running, so it is done here on the finished file, with no progress to
        // follow.
        prove(nullptr);
    }
    return snapshot;
}

// MARK: proofs

bool ProjectBackgroundMediaFileCopier::safeNaturalSize(double width, double height) {
    // Tested on the raw doubles first, because converting NaN, infinity or a huge value to an
    // integer is undefined.
    const auto within = [](double side) {
        return std::isfinite(side) && side > 0 && side <= kMaximumPixelsPerSide;
    };
    if (!within(width) || !within(height)) {
        return false;
    }
    // Fractions round up, so the limits hold for the pixels needed to cover the size: 1920.5 by
    // 1080 counts as 1921 by 1080, or 2,074,680 pixels. Both sides are known to be within range
    // before the product is formed.
    const auto wholeWidth = static_cast<std::int64_t>(std::ceil(width));
    const auto wholeHeight = static_cast<std::int64_t>(std::ceil(height));
    return wholeWidth >= 1 && wholeWidth <= kMaximumPixelsPerSide && wholeHeight >= 1 &&
           wholeHeight <= kMaximumPixelsPerSide && wholeWidth * wholeHeight <= kMaximumPixelCount;
}

void ProjectBackgroundMediaFileCopier::validateDecodableImage(const std::filesystem::path& file,
                                                              std::stop_token stop) const {
    validateDecodableImage(file, stop, nullptr);
}

// Checks the stated dimensions before decoding, so an oversized image is refused without spending
// memory on its pixels; the thumbnail then proves that the pixel data can be read. Decoder errors
// become the unsupported-format failure, while cancellation keeps its own type.
void ProjectBackgroundMediaFileCopier::validateDecodableImage(
    const std::filesystem::path& file, std::stop_token stop,
    const MediaFileWriteProgress* progress) const {
    support::throwIfCancelled(stop);
    try {
        const MediaImageProperties properties =
            MediaImageFileReader::readProperties(file, progress);
        if (!safeNaturalSize(properties.pixelWidth, properties.pixelHeight)) {
            throw unsupportedFormatFailure();
        }
        MediaImageFileReader::decodeThumbnail(file, kThumbnailMaximumSide, stop, progress);
    } catch (const MediaDecodingFailure&) {
        throw unsupportedFormatFailure();
    }
    support::throwIfCancelled(stop);
}

void ProjectBackgroundMediaFileCopier::validateDecodableVideo(const std::filesystem::path& file,
                                                              std::stop_token stop) const {
    validateDecodableVideo(file, stop, nullptr);
}

// Goes from cheap to costly: track count and duration, then the stated sizes, then one decoded
// frame. Each size must stay within the limits, as the track, the format description and the
// decoder can each give a different one.
void ProjectBackgroundMediaFileCopier::validateDecodableVideo(
    const std::filesystem::path& file, std::stop_token stop,
    const MediaFileWriteProgress* progress) const {
    support::throwIfCancelled(stop);
    const auto withinFrameBounds = [](const MediaVideoFrameSize& size) {
        // One factor is widened before the multiplication, so that the product is formed in 64
        // bits.
        return size.width >= 1 && size.width <= kMaximumPixelsPerSide && size.height >= 1 &&
               size.height <= kMaximumPixelsPerSide &&
               static_cast<std::int64_t>(size.width) * size.height <= kMaximumPixelCount;
    };
    try {
        MediaVideoFileReader reader(file, stop, progress);
        const std::optional<double> duration = reader.durationSeconds();
        // A missing, NaN, infinite, zero or negative duration is refused as well as one over the
        // limit.
        if (reader.videoTrackCount() < 1 || !duration || !std::isfinite(*duration) ||
            *duration <= 0 || *duration > kMaximumVideoSeconds) {
            throw unsupportedFormatFailure();
        }
        const MediaVideoTrackMetadata metadata = reader.loadFirstVideoTrackMetadata();
        if (!safeNaturalSize(metadata.naturalWidth, metadata.naturalHeight) ||
            !withinFrameBounds(reader.describedFrameSize())) {
            throw unsupportedFormatFailure();
        }
        support::throwIfCancelled(stop);
        // Metadata alone does not show that the stream can be played, so the first frame is really
        // decoded, and the size it reports must pass the same limits.
        if (!withinFrameBounds(reader.decodeFirstFrame(kThumbnailMaximumSide))) {
            throw unsupportedFormatFailure();
        }
    } catch (const MediaDecodingFailure&) {
        throw unsupportedFormatFailure();
    }
    support::throwIfCancelled(stop);
}

// MARK: commit, recovery and discard

void ProjectBackgroundMediaFileCopier::commit(
    const PreparedProjectBackgroundMediaCopy& copy) const {
    // The folders are derived from the destination: "/p/Show.mirel/Assets/Backgrounds/a.png" leads
    // up through Backgrounds and Assets to "/p/Show.mirel". A destination at another depth would
    // yield a wrong package, which `validatePackage` then checks.
    const std::filesystem::path destination = MediaFileAccess::standardized(copy.destinationURL);
    const std::filesystem::path backgrounds = destination.parent_path();
    const std::filesystem::path assets = backgrounds.parent_path();
    const std::filesystem::path package = assets.parent_path();
    validatePackage(package);
    // Assets must come first, because creating Backgrounds requires a parent that already exists
    // and belongs to the user.
    createAndValidateDirectory(assets, package);
    createAndValidateDirectory(backgrounds, package);

    // Gives the common conflict a clear answer before the journal is touched. It does not guard
    // the destination; the rename below does.
    if (resourceValues(destination)) {
        throw destinationConflictFailure();
    }
    const std::optional<struct stat> staged = resourceValues(copy.stagingURL);
    // Only kind and size are compared here. `commitOrRecover` has compared the digest before it
    // calls this method, so a caller that comes here directly skips that comparison.
    if (!staged || !S_ISREG(staged->st_mode) || staged->st_size != copy.byteCount) {
        throw integrityFailure();
    }
    // Recorded first, so that a copy in place is always one the sweep may recognise as ours.
    const ProjectMediaCopyJournal journal(package);
    journal.record({copy.projectRelativePath, copy.byteCount, copy.sha256,
                    copy.stagingURL.filename().string()});
    // The copy as it is at the rename itself: the journal's write above came between.
    const std::optional<struct stat> renamed = linkStatus(copy.stagingURL);
    try {
        support::renameNoReplace(copy.stagingURL, destination);
    } catch (const FileOperationFailure& error) {
        // Whatever lies at the destination now is not this copy.
        journal.forget(copy.projectRelativePath);
        // Something appeared at the destination after the check above.
        if (error.errorNumber() == EEXIST) {
            throw destinationConflictFailure();
        }
        throw;
    }
    // Carries the known size and digest over from the staged identity to the placed one, which
    // spares `matchesCommittedCopy` a full read. If the later look at the staging file failed, the
    // earlier status stands in.
    if (const std::optional<struct stat> placed = linkStatus(destination)) {
        KnownMediaCopies::moved(renamed.value_or(*staged), *placed);
    }
    // Makes the new directory entry durable. Should this throw, the file is already in place, and
    // a repeated `commitOrRecover` finds it there and returns false if it matches.
    support::fsyncDirectory(backgrounds);
}

// Can be repeated after an interruption at any point around the rename. If the destination exists
// it must be this copy, which gives false, otherwise it is a conflict. If it does not, the staging
// file must still match and is moved, which gives true. With neither file left, the integrity
// failure is thrown.
bool ProjectBackgroundMediaFileCopier::commitOrRecover(
    const PreparedProjectBackgroundMediaCopy& copy) const {
    if (resourceValues(copy.destinationURL)) {
        if (matchesCommittedCopy(copy)) {
            return false;
        }
        throw destinationConflictFailure();
    }
    if (!matchesStagedCopy(copy)) {
        throw integrityFailure();
    }
    commit(copy);
    return true;
}

// Has no effect when the staging file is gone, as after a commit or an earlier discard; an unlink
// that finds it already removed counts the same. Other errors are thrown. The status is read
// before the unlink, since it is needed afterwards to forget the known identity.
void ProjectBackgroundMediaFileCopier::discard(
    const PreparedProjectBackgroundMediaCopy& copy) const {
    const std::optional<struct stat> staged = resourceValues(copy.stagingURL);
    if (!staged) {
        return;
    }
    if (faultInjected(FileOperationStep::remove) || ::unlink(copy.stagingURL.c_str()) != 0) {
        if (errno != ENOENT) {
            throw FileOperationFailure(FileOperationStep::remove, copy.stagingURL, errno);
        }
        return;
    }
    KnownMediaCopies::forget(*staged);
}

// Builds the paths from the descriptor and does not look at the files themselves; the match checks
// do that. The lease stays unset, so no lock guards the staging file, but the clean-up still
// spares it as long as the pending receipt names it.
PreparedProjectBackgroundMediaCopy ProjectBackgroundMediaFileCopier::preparedCopy(
    const SceneMutationMediaRecoveryDescriptor& descriptor,
    const std::filesystem::path& package) const {
    SceneMutationMediaRecoveryValidator::validated(descriptor);
    const std::filesystem::path root = MediaFileAccess::standardized(package);
    const std::filesystem::path staging =
        MediaFileAccess::standardized(root / descriptor.stagingRelativePath);
    const std::filesystem::path destination =
        MediaFileAccess::standardized(root / descriptor.finalRelativePath);
    // Both paths must lie inside the package and must also come back as exactly the text in the
    // descriptor. A path that standardizing would alter is refused, so one file cannot be recorded
    // under two spellings.
    if (!scene::SceneMediaPackagePaths::isDescendant(staging, root) ||
        !scene::SceneMediaPackagePaths::isDescendant(destination, root) ||
        relativePath(staging, root) != descriptor.stagingRelativePath ||
        relativePath(destination, root) != descriptor.finalRelativePath) {
        throw integrityFailure();
    }
    PreparedProjectBackgroundMediaCopy copy;
    copy.projectRelativePath = descriptor.finalRelativePath;
    copy.byteCount = descriptor.byteCount;
    copy.sha256 = descriptor.sha256;
    copy.contentTypeIdentifier = descriptor.contentTypeIdentifier;
    copy.stagingURL = staging;
    copy.destinationURL = destination;
    return copy;
}

// Returns false for a missing file or different content, but throws when something other than a
// regular file sits at the destination. The size is compared first because that costs no reading,
// then the known identity, and only then is the file hashed.
bool ProjectBackgroundMediaFileCopier::matchesCommittedCopy(
    const PreparedProjectBackgroundMediaCopy& copy, std::stop_token stop) const {
    const std::optional<struct stat> status = resourceValues(copy.destinationURL);
    if (!status) {
        return false;
    }
    if (!S_ISREG(status->st_mode)) {
        throw integrityFailure();
    }
    if (status->st_size != copy.byteCount) {
        return false;
    }
    if (KnownMediaCopies::holds(*status, copy.byteCount, copy.sha256)) {
        return true;
    }
    const FileDigest digest = hashRegularFile(copy.destinationURL, stop);
    return digest.byteCount == copy.byteCount && digest.sha256 == copy.sha256;
}

// A missing staging file gives false. Without a known identity the file is hashed in full, and one
// that changes while being read makes `hashRegularFile` throw instead of returning false.
bool ProjectBackgroundMediaFileCopier::matchesStagedCopy(
    const PreparedProjectBackgroundMediaCopy& copy) const {
    const std::optional<struct stat> status = resourceValues(copy.stagingURL);
    if (!status) {
        return false;
    }
    if (KnownMediaCopies::holds(*status, copy.byteCount, copy.sha256)) {
        return true;
    }
    const FileDigest digest = hashRegularFile(copy.stagingURL);
    return digest.byteCount == copy.byteCount && digest.sha256 == copy.sha256;
}

// MARK: staging folder and orphan clean-up

std::optional<std::filesystem::path> ProjectBackgroundMediaFileCopier::stagingDirectory(
    const std::filesystem::path& package, bool creates) const {
    // With `creates` false a missing folder gives nullopt and is not made, so that a clean-up
    // leaves a package without transactions as it was.
    const SceneMutationTransactionReceiptStore store(MediaFileAccess::standardized(package));
    const std::optional<std::filesystem::path> transactions = store.transactionDirectory(creates);
    if (!transactions) {
        return std::nullopt;
    }
    const std::filesystem::path staging = *transactions / kStagingDirectoryName;
    if (!creates && !resourceValues(staging)) {
        return std::nullopt;
    }
    // A folder that already exists passes through here too: nothing is created then, but its
    // owner, kind and place are checked before it is used.
    createAndValidateDirectory(staging, *transactions);
    return staging;
}

void ProjectBackgroundMediaFileCopier::cleanupOrphanedStaging(
    const std::filesystem::path& package) {
    removeOrphanedStaging(package);
}

// Lists the names first, then decides on each one in a fixed order: lock the file, read the
// pending receipt, confirm that the name still leads to the locked file, unlink. Reading the
// receipt before taking the lock could miss one written in between and delete a copy that recovery
// needs.
void ProjectBackgroundMediaFileCopier::removeOrphanedStaging(
    const std::filesystem::path& package) const {
    const std::optional<std::filesystem::path> staging = stagingDirectory(package, false);
    if (!staging) {
        return;
    }
    support::FileDescriptor folder;
    if (!faultInjected(FileOperationStep::open)) {
        folder.reset(::open(staging->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    // fdopendir takes over the descriptor it is given and closedir closes it. The duplicate leaves
    // `folder` open for the openat, fstatat and unlinkat calls, which keep working on this same
    // folder even if its path is replaced.
    DIR* listing = folder ? ::fdopendir(::dup(folder.get())) : nullptr;
    if (listing == nullptr) {
        throw integrityFailure();
    }
    struct ListingCloser {
        DIR* listing;
        ~ListingCloser() { ::closedir(listing); }
    } closer{listing};

    std::vector<std::string> candidates;
    int examined = 0;
    // Bounds the work of one pass. Entries with foreign names count towards the limit too, and
    // whatever is not reached stays for a later pass.
    while (examined < kMaximumEntriesPerCleanup) {
        errno = 0;
        const dirent* entry = ::readdir(listing);
        if (entry == nullptr) {
            break;  // the end, or an error that ends the pass quietly
        }
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        ++examined;
        if (SceneMutationMediaRecoveryValidator::isSafeFilename(
                name, SceneMutationMediaRecoveryValidator::kStagingFilePrefix)) {
            candidates.emplace_back(name);
        }
    }

    // A staging file that cannot be removed (a read-only disk or folder, a file of another user)
    // is left where it is: the clean-up only makes room and never stops the project opening.
    const auto isRefusal = [](int error) {
        return error == EROFS || error == EACCES || error == EPERM;
    };
    for (const std::string& name : candidates) {
        support::FileDescriptor file;
        // Opened for reading only: the lock below needs no write access.
        if (!faultInjected(FileOperationStep::open)) {
            // O_NONBLOCK keeps the open from hanging on a FIFO with such a name, and O_NOFOLLOW
            // makes a symbolic link fail here instead of opening its target.
            file.reset(::openat(folder.get(), name.c_str(),
                                O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        }
        if (!file) {
            if (errno == ENOENT || isRefusal(errno)) {
                continue;
            }
            throw integrityFailure();
        }
        struct stat opened {};
        if (::fstat(file.get(), &opened) != 0 || !S_ISREG(opened.st_mode) ||
            !isOwnedByEffectiveUser(opened)) {
            throw integrityFailure();
        }
        // Never waits: a lock held elsewhere means the file is in use. A writer that has just
        // created its file may find this lock taken, which is why `copySnapshot` waits for it and
        // then checks that its file still exists.
        if (faultInjected(FileOperationStep::lock) || ::flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
            if (errno == EWOULDBLOCK) {
                continue;  // a live import holds it
            }
            throw integrityFailure();
        }
        // Read only now that the file's lock is ours: an import that wrote its prepared receipt
        // held that lock until then, so a receipt naming the file is visible here. This also
        // runs outside the project lock (before a copy is staged).
        const std::optional<std::set<std::string>> needed = stagingNamesOfPendingReceipt(package);
        // An unknown answer would be the same for every remaining name, so the whole pass ends,
        // not just this file's turn.
        if (!needed) {
            return;
        }
        if (needed->count(name) != 0) {
            continue;
        }
        struct stat current {};
        if (::fstatat(folder.get(), name.c_str(), &current, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) {
                // Gone since it was opened: moved into place by an import that finished meanwhile
                // (this clean-up also runs outside the project lock), or removed by another
                // clean-up. There is nothing left to remove.
                continue;
            }
            throw integrityFailure();
        }
        // The lock belongs to the opened inode, while unlinkat works on the name. Without this
        // comparison, a file put under the same name since then could be deleted unlocked.
        if (!S_ISREG(current.st_mode) || !isOwnedByEffectiveUser(current) ||
            current.st_dev != opened.st_dev || current.st_ino != opened.st_ino) {
            throw integrityFailure();
        }
        // Done while the lock is held, so a writer waiting for it finds its file either intact or
        // already without a name, never about to disappear.
        if (faultInjected(FileOperationStep::remove) ||
            ::unlinkat(folder.get(), name.c_str(), 0) != 0) {
            if (errno != ENOENT && !isRefusal(errno)) {
                throw integrityFailure();
            }
        }
    }
}

// MARK: directories and package

bool ProjectBackgroundMediaFileCopier::isOwnedDirectory(const std::filesystem::path& path) const {
    // Links are not followed, so a symbolic link to a directory is refused even when its target
    // belongs to the user. Any lstat error gives false as well.
    const std::optional<struct stat> status = linkStatus(path);
    return status && S_ISDIR(status->st_mode) && isOwnedByEffectiveUser(*status);
}

// Creates at most one level: the parent must already be a directory of the user's at or below
// `root`. An existing directory is only checked.
void ProjectBackgroundMediaFileCopier::createAndValidateDirectory(
    const std::filesystem::path& directory, const std::filesystem::path& root) const {
    const std::filesystem::path rootPath = MediaFileAccess::standardized(root);
    const std::filesystem::path path = MediaFileAccess::standardized(directory);
    const std::filesystem::path parent = path.parent_path();

    // The added "/" makes the prefix end at a component, so "/p/Show.mirel2/Assets" is not taken
    // to be inside "/p/Show.mirel".
    if (!isOwnedDirectory(rootPath) || !isOwnedDirectory(parent) ||
        !path.string().starts_with(rootPath.string() + "/")) {
        throw integrityFailure();
    }
    std::error_code error;
    // The text comparison above cannot see links in the middle of a path. Resolving both sides
    // reveals a parent that really lies outside, while a package reached through a linked folder
    // still passes, because both sides resolve alike.
    const std::filesystem::path resolvedRoot = std::filesystem::canonical(rootPath, error);
    const std::filesystem::path resolvedParent =
        error ? std::filesystem::path() : std::filesystem::canonical(parent, error);
    if (error || (resolvedParent != resolvedRoot &&
                  !scene::SceneMediaPackagePaths::isDescendant(resolvedParent, resolvedRoot))) {
        throw integrityFailure();
    }
    if (!resourceValues(path)) {
        if (faultInjected(FileOperationStep::createDirectory) || ::mkdir(path.c_str(), 0700) != 0) {
            // EEXIST means that someone else created the entry after the look above. That is
            // accepted, since the check below judges whatever is there now.
            if (errno != EEXIST) {
                throw FileOperationFailure(FileOperationStep::createDirectory, path, errno);
            }
        }
    }
    // Repeated after the creation, because the entry may have come from elsewhere and may be a
    // file, a link or another user's directory.
    if (!isOwnedDirectory(path) || !scene::SceneMediaPackagePaths::isDescendant(path, rootPath)) {
        throw integrityFailure();
    }
}

// A missing package is reported as a file error with ENOENT, while one that exists but has the
// wrong extension, kind or owner counts as an unsafe package. The extension is compared in lower
// case, so "Show.MIREL" is accepted.
void ProjectBackgroundMediaFileCopier::validatePackage(const std::filesystem::path& package) const {
    const std::filesystem::path path = MediaFileAccess::standardized(package);
    const std::optional<struct stat> status = resourceValues(path);
    if (!status) {
        throw FileOperationFailure(FileOperationStep::inspect, path, ENOENT);
    }
    if (MediaFileAccess::lowercasedExtension(path) != kPackageExtension ||
        !S_ISDIR(status->st_mode) || !isOwnedByEffectiveUser(*status)) {
        throw unsafePackageFailure();
    }
}

// MARK: hashing

ProjectBackgroundMediaFileCopier::FileDigest ProjectBackgroundMediaFileCopier::hashRegularFile(
    const std::filesystem::path& file, std::stop_token stop) const {
    // The kind, owner and size tests and the reads all use this one descriptor, so a file swapped
    // at the path meanwhile cannot mix into the result. An empty file is refused, just as `stage`
    // refuses one.
    std::optional<MediaFileAccess::RegularFile> opened = MediaFileAccess::openRegularFile(file);
    if (!opened || !isOwnedByEffectiveUser(opened->status) || opened->status.st_size < 1 ||
        opened->status.st_size > kMaximumHashedBytes) {
        throw integrityFailure();
    }
    support::SHA256Hasher hasher;
    std::vector<char> buffer(kChunkBytes);
    std::int64_t total = 0;
    while (true) {
        const ssize_t count =
            faultInjected(FileOperationStep::read)
                ? -1
                : readRetrying(opened->descriptor.get(), buffer.data(), buffer.size());
        // A read error is reported as an integrity failure here, unlike in `copySnapshot`, which
        // passes on the errno.
        if (count < 0) {
            throw integrityFailure();
        }
        if (count == 0) {
            break;
        }
        support::throwIfCancelled(stop);
        total += count;
        if (total > kMaximumHashedBytes) {
            throw integrityFailure();
        }
        hasher.update(std::string_view(buffer.data(), static_cast<std::size_t>(count)));
    }
    struct stat after {};
    // A digest counts only if the file stayed the same from opening to the last read and every
    // byte of its final size was hashed.
    if (::fstat(opened->descriptor.get(), &after) != 0 ||
        !sameFileIdentity(opened->status, after) || total != after.st_size) {
        throw integrityFailure();
    }
    return {total, std::string(kSHA256DigestPrefix) + hasher.finalizeHex()};
}

// Stops at the first record whose file is missing, altered or outside the package. It reads the
// bytes each time and does not ask KnownMediaCopies, so damage that leaves size and times
// unchanged is found too.
void ProjectBackgroundMediaFileCopier::validateChecksums(
    const std::vector<scene::SceneBackgroundAssetRecord>& records,
    const std::filesystem::path& package, std::stop_token stop) const {
    const std::filesystem::path root = MediaFileAccess::standardized(package);
    for (const scene::SceneBackgroundAssetRecord& record : records) {
        support::throwIfCancelled(stop);
        const std::filesystem::path file = root / record.relativePath;
        // The path comes from the project's records, so its place inside the package is confirmed
        // before the file is opened.
        if (!scene::SceneMediaPackagePaths::isDescendant(file, root)) {
            throw integrityFailure();
        }
        const FileDigest digest = hashRegularFile(file, stop);
        if (digest.byteCount != record.byteCount || digest.sha256 != record.sha256) {
            throw integrityFailure();
        }
    }
}

// MARK: names

std::optional<std::string> ProjectBackgroundMediaFileCopier::safeFilenameExtension(
    std::string_view extension) {
    // Lowercased first, so that the length and character tests apply to the text that ends up in
    // the file name. "JPEG" becomes "jpeg" with 4 characters; an empty extension has none and
    // gives nullopt.
    const std::string lowered =
        QString::fromUtf8(extension.data(), static_cast<qsizetype>(extension.size()))
            .toLower()
            .toStdString();
    const std::optional<std::size_t> characters =
        scene::SceneMediaTextRules::characterCount(lowered);
    if (!characters || *characters < 1 || *characters > kMaximumExtensionCharacters ||
        !scene::SceneMediaTextRules::consistsOfAlphanumericsOr(lowered, "")) {
        return std::nullopt;
    }
    return lowered;
}

// Throws instead of returning an empty or outside path. With the root "/p/Show.mirel",
// "/p/Show.mirel/Assets/a.png" gives "Assets/a.png", while the root itself is refused because it
// does not start with the prefix ending in "/".
std::string ProjectBackgroundMediaFileCopier::relativePath(const std::filesystem::path& url,
                                                           const std::filesystem::path& root) {
    const std::string path = MediaFileAccess::standardized(url).string();
    const std::string prefix = MediaFileAccess::standardized(root).string() + "/";
    if (!path.starts_with(prefix) || path.size() == prefix.size()) {
        throw integrityFailure();
    }
    return path.substr(prefix.size());
}

}  // namespace mirel::repository
