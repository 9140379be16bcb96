#include "Mirel/Support/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "Mirel/Support/FileOperationFailure.h"
#include "Mirel/Support/FileOperationFaults.h"
#include "Mirel/Support/FileSystemCalls.h"
#include "Mirel/Support/OperationCancelled.h"

namespace mirel::support {

namespace {

// The lock file opened at `path`, or a closed descriptor when the file was removed between its
// opening and its inspection (the path is then opened again).
FileDescriptor openLockFile(const std::filesystem::path& path, const FileLockOptions& options) {
    detail::throwIfFaultInjected(FileOperationStep::open, path);
    // O_NONBLOCK: a FIFO planted at the path must not stall the open; it is refused below.
    const int flags = options.createIfMissing
                          ? O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY
                          : O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    FileDescriptor descriptor;
    do {
        descriptor.reset(::open(path.c_str(), flags, 0600));
    } while (!descriptor && errno == EINTR);
    if (!descriptor) {
        const int error = errno;
        throw FileOperationFailure(FileOperationStep::open, path, error,
                                   error == ELOOP ? "the lock file is a symbolic link" : "");
    }
    struct stat status {};
    if (::fstat(descriptor.get(), &status) != 0) {
        throw FileOperationFailure(FileOperationStep::inspect, path, errno);
    }
    if (!S_ISREG(status.st_mode)) {
        throw FileOperationFailure(FileOperationStep::inspect, path, EINVAL,
                                   "the lock file is not a regular file");
    }
    if (status.st_uid != ::geteuid()) {
        throw FileOperationFailure(FileOperationStep::inspect, path, EPERM,
                                   "the lock file belongs to another user");
    }
    if (status.st_nlink == 0) {
        return FileDescriptor();
    }
    if (status.st_nlink != 1) {
        throw FileOperationFailure(FileOperationStep::inspect, path, EMLINK,
                                   "the lock file has more than one link");
    }
    if (options.createIfMissing && (status.st_mode & 07777) != 0600 &&
        ::fchmod(descriptor.get(), 0600) != 0) {
        throw FileOperationFailure(FileOperationStep::setPermissions, path, errno);
    }
    return descriptor;
}

// One flock attempt: true when taken, false when held elsewhere; other errors throw.
bool attemptLock(int descriptor, FileLockMode mode, const std::filesystem::path& path) {
    const int operation = (mode == FileLockMode::exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
    if (const int injected = FileOperationFaultInjector::consult(FileOperationStep::lock)) {
        if (injected == EWOULDBLOCK) {
            return false;
        }
        throw FileOperationFailure(FileOperationStep::lock, path, injected);
    }
    for (;;) {
        if (::flock(descriptor, operation) == 0) {
            return true;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno == EWOULDBLOCK) {
            return false;
        }
        throw FileOperationFailure(FileOperationStep::lock, path, errno);
    }
}

// Whether `path` (not following a final link) still names the open file of `descriptor`: the lock
// file was not removed, or removed and replaced by another, since it was opened.
bool pathNamesDescriptor(int descriptor, const std::filesystem::path& path) {
    struct stat opened {};
    struct stat named {};
    return ::fstat(descriptor, &opened) == 0 && opened.st_nlink > 0 &&
           ::lstat(path.c_str(), &named) == 0 && named.st_dev == opened.st_dev &&
           named.st_ino == opened.st_ino;
}

// How often a lock taken on a file that was then removed or replaced is taken again before the
// acquisition gives up: each retry needs another process to replace the file once more.
constexpr int kMaximumReplacedLockRetries = 64;

// Whether the lock just taken on `descriptor` holds: the file still stands at `lockFile`. A lock
// on a file that no longer stands there excludes nobody (whoever opens the path now locks another
// file), so it is let go for the path to be opened and locked again, `attempt` times at most.
void throwIfTooOftenReplaced(const std::filesystem::path& lockFile, int attempt) {
    if (attempt >= kMaximumReplacedLockRetries) {
        throw FileOperationFailure(FileOperationStep::lock, lockFile, ESTALE,
                                   "the lock file keeps being replaced");
    }
}

bool lockStandsAtPath(int descriptor, const std::filesystem::path& lockFile, int attempt) {
    if (pathNamesDescriptor(descriptor, lockFile))
        return true;
    throwIfTooOftenReplaced(lockFile, attempt);
    ::flock(descriptor, LOCK_UN);
    return false;
}

}  // namespace

FileLock::FileLock(FileDescriptor descriptor, FileLockMode mode, std::filesystem::path path)
    : descriptor_(std::move(descriptor)), mode_(mode), path_(std::move(path)) {}

FileLock::~FileLock() {
    release();
}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    if (this != &other) {
        release();
        descriptor_ = std::move(other.descriptor_);
        mode_ = other.mode_;
        path_ = std::move(other.path_);
    }
    return *this;
}

void FileLock::release() noexcept {
    if (descriptor_) {
        ::flock(descriptor_.get(), LOCK_UN);
        descriptor_.reset();
    }
}

FileLock FileLock::acquireExclusive(const std::filesystem::path& lockFile, std::stop_token stop) {
    return acquire(lockFile, FileLockMode::exclusive, std::move(stop), FileLockOptions{});
}

FileLock FileLock::acquireShared(const std::filesystem::path& lockFile, std::stop_token stop) {
    return acquire(lockFile, FileLockMode::shared, std::move(stop), FileLockOptions{});
}

FileLock FileLock::acquire(const std::filesystem::path& lockFile, FileLockMode mode,
                           std::stop_token stop, const FileLockOptions& options) {
    throwIfCancelled(stop);
    const auto start = std::chrono::steady_clock::now();
    const auto pause = std::max(options.pollInterval, std::chrono::milliseconds(1));
    for (int attempt = 0;; ++attempt) {
        FileDescriptor descriptor = openLockFile(lockFile, options);
        if (!descriptor) {
            throwIfTooOftenReplaced(lockFile, attempt);
            continue;
        }
        // flock cannot be interrupted by a stop token, so the wait polls non-blocking attempts.
        while (!attemptLock(descriptor.get(), mode, lockFile)) {
            throwIfCancelled(stop);
            if (options.timeout && std::chrono::steady_clock::now() - start >= *options.timeout) {
                throw FileOperationFailure(FileOperationStep::lock, lockFile, EWOULDBLOCK,
                                           "the lock is held elsewhere");
            }
            std::this_thread::sleep_for(pause);
        }
        if (lockStandsAtPath(descriptor.get(), lockFile, attempt)) {
            return FileLock(std::move(descriptor), mode, lockFile);
        }
        throwIfCancelled(stop);
    }
}

std::optional<FileLock> FileLock::tryAcquireExclusive(const std::filesystem::path& lockFile) {
    return tryAcquire(lockFile, FileLockMode::exclusive, FileLockOptions{});
}

std::optional<FileLock> FileLock::tryAcquireShared(const std::filesystem::path& lockFile) {
    return tryAcquire(lockFile, FileLockMode::shared, FileLockOptions{});
}

std::optional<FileLock> FileLock::tryAcquire(const std::filesystem::path& lockFile,
                                             FileLockMode mode, const FileLockOptions& options) {
    for (int attempt = 0;; ++attempt) {
        FileDescriptor descriptor = openLockFile(lockFile, options);
        if (!descriptor) {
            throwIfTooOftenReplaced(lockFile, attempt);
            continue;
        }
        if (!attemptLock(descriptor.get(), mode, lockFile)) {
            return std::nullopt;
        }
        if (lockStandsAtPath(descriptor.get(), lockFile, attempt)) {
            return FileLock(std::move(descriptor), mode, lockFile);
        }
    }
}

bool FileLock::stillNamesLockedFile() const noexcept {
    return descriptor_ && pathNamesDescriptor(descriptor_.get(), path_);
}

}  // namespace mirel::support
