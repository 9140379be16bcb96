#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <stop_token>

#include "Mirel/Support/FileDescriptor.h"

namespace mirel::support {

enum class FileLockMode { shared, exclusive };

struct FileLockOptions {
    // Create a missing lock file (mode 0600, opened for reading and writing). When false, the
    // file must already exist and is opened read-only.
    bool createIfMissing = true;
    // Give up waiting after this long (FileOperationFailure, step lock, errno EWOULDBLOCK).
    // Without it a blocking acquisition waits until the lock is free or the stop token fires.
    std::optional<std::chrono::milliseconds> timeout;
    // The pause between two attempts while the lock is held elsewhere.
    std::chrono::milliseconds pollInterval{10};
};

// An advisory whole-file lock (flock) held for the lifetime of the object. The lock belongs to
// the open file description, so it excludes other processes and also other FileLock objects of
// the same process; taking a second exclusive lock on a file this thread already holds waits
// for ever (or until cancelled).
//
// The lock file must be a regular file with a single link, owned by the effective user, and is
// never reached through a symbolic link at its last component; a created lock file has mode
// 0600. A lock taken on a file that meanwhile was removed or replaced at the path is given up
// and the path locked again. Failures throw FileOperationFailure (step open or inspect for the
// file, lock for the lock itself); a stop requested while waiting throws OperationCancelled.
class FileLock {
public:
    static FileLock acquireExclusive(const std::filesystem::path& lockFile,
                                     std::stop_token stop = {});
    static FileLock acquireShared(const std::filesystem::path& lockFile, std::stop_token stop = {});
    static FileLock acquire(const std::filesystem::path& lockFile, FileLockMode mode,
                            std::stop_token stop, const FileLockOptions& options);

    // One non-blocking attempt: std::nullopt when another holder has a conflicting lock.
    static std::optional<FileLock> tryAcquireExclusive(const std::filesystem::path& lockFile);
    static std::optional<FileLock> tryAcquireShared(const std::filesystem::path& lockFile);
    static std::optional<FileLock> tryAcquire(const std::filesystem::path& lockFile,
                                              FileLockMode mode, const FileLockOptions& options);

    FileLock() = default;
    ~FileLock();
    FileLock(FileLock&&) noexcept = default;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool isHeld() const noexcept { return descriptor_.isOpen(); }
    FileLockMode mode() const noexcept { return mode_; }
    const std::filesystem::path& path() const noexcept { return path_; }
    // Whether the lock path still names the file this lock holds (same device and inode, not
    // removed). A writer checks it just before it makes a change visible: once the lock file is
    // removed or replaced, another process may lock the new file and write too.
    bool stillNamesLockedFile() const noexcept;
    // Releases the lock and closes the file now. Idempotent.
    void release() noexcept;

private:
    FileLock(FileDescriptor descriptor, FileLockMode mode, std::filesystem::path path);

    FileDescriptor descriptor_;
    FileLockMode mode_ = FileLockMode::exclusive;
    std::filesystem::path path_;
};

}  // namespace mirel::support
