/*
 * Checks media files against their recorded size and SHA-256 in two separate ways.
 * validateChecksums walks a package's records and asks the shared digest cache about each file,
 * stopping at the first that fails. hashRegularFile bypasses that cache and streams one file
 * through the hasher, returning the digest with its prefix. Neither keeps state in the object.
 */
#include "Mirel/Scene/BackgroundMedia/FileBackgroundAssetChecksumValidator.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetRecord.h"
#include "Mirel/Scene/BackgroundMedia/SceneMediaPackagePaths.h"
#include "Mirel/Scene/Common/SceneAssetStorage.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Support/FileDescriptor.h"
#include "Mirel/Support/FileDigestCache.h"
#include "Mirel/Support/FileOperationFailure.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Support/SHA256.h"

namespace mirel::scene {

namespace {

// 1 MiB, which is both the read buffer's size and the most data handled between two cancellation
// checks.
constexpr std::size_t kBlockSize = 1 << 20;

}  // namespace

ProjectOperationFailure FileBackgroundAssetChecksumValidator::checksumMismatchFailure() {
    return ProjectOperationFailure(ProjectOperationFailure::Code::resourceIntegrityFailed,
                                   "The background media changed during import.", true, true,
                                   std::nullopt, "Close other editors and import the media again.");
}

FileBackgroundAssetChecksumValidator::FileDigest
FileBackgroundAssetChecksumValidator::hashRegularFile(const std::filesystem::path& file,
                                                      std::stop_token stop) {
    support::throwIfCancelled(stop);
    // O_NOFOLLOW makes open fail when the last path component is a symbolic link; links in parent
    // folders are still followed.
    support::FileDescriptor descriptor(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!descriptor) {
        throw support::FileOperationFailure(support::FileOperationStep::open, file, errno);
    }
    struct stat status {};
    // Inspects the open descriptor and not the path, so the type checked belongs to the very file
    // that is read, even if the path is replaced meanwhile.
    if (::fstat(descriptor.get(), &status) != 0) {
        throw support::FileOperationFailure(support::FileOperationStep::inspect, file, errno);
    }
    if (!S_ISREG(status.st_mode)) {
        // fstat succeeded, so errno says nothing useful here and EINVAL is given explicitly.
        throw support::FileOperationFailure(support::FileOperationStep::inspect, file, EINVAL,
                                            "not a regular file");
    }

    support::SHA256Hasher hasher;
    std::vector<char> buffer(kBlockSize);
    std::int64_t byteCount = 0;
    while (true) {
        support::throwIfCancelled(stop);
        const ssize_t count = ::read(descriptor.get(), buffer.data(), buffer.size());
        if (count < 0) {
            // A signal interrupted the read before any data arrived; the retry passes the
            // cancellation check again.
            if (errno == EINTR) {
                continue;
            }
            throw support::FileOperationFailure(support::FileOperationStep::read, file, errno);
        }
        if (count == 0) {
            break;
        }
        hasher.update(std::string_view(buffer.data(), static_cast<std::size_t>(count)));
        // Counts the bytes actually hashed, not the size fstat reported, so size and digest
        // describe the same data. A short read is fine: only a count of zero ends the loop.
        byteCount += count;
    }
    return {byteCount, std::string(kDigestPrefix) + hasher.finalizeHex()};
}

void FileBackgroundAssetChecksumValidator::validateChecksums(
    const std::vector<SceneBackgroundAssetRecord>& records, const std::filesystem::path& package,
    std::stop_token stop) const {
    for (const SceneBackgroundAssetRecord& record : records) {
        support::throwIfCancelled(stop);
        const std::filesystem::path file = package / record.relativePath;
        // Joining with an absolute path discards the package: "/p" joined with "/x/a.png" gives
        // "/x/a.png". The descendant check therefore has to come before the file is looked at.
        if (!SceneMediaPackagePaths::isDescendant(file, package)) {
            throw checksumMismatchFailure();
        }
        // Through the shared digest cache: a copy nobody touched since its last look is not read
        // again, and looks at it from other paths at once read it once.
        if (support::FileDigestCache::shared().check(file, record.byteCount, record.sha256, stop) !=
            support::FileDigestState::matches) {
            throw checksumMismatchFailure();
        }
    }
}

}  // namespace mirel::scene
