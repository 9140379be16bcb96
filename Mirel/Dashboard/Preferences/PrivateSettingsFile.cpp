/*
 * Reads and replaces a small settings file that must belong to the current user, and guards it
 * with a lock file. A write goes to a temporary file in the same folder, is flushed, and then
 * takes the final name by rename, so a reader finds either the old or the new content. Neither
 * read nor replace takes the lock: a caller that reads, decides and writes must hold a Lock across
 * all of it. Errors leave as PrivateSettingsFileFault, while a requested stop leaves through
 * throwIfCancelled. The folder has to exist before the files in it are opened, which
 * prepareDirectory sees to.
 */
#include "Mirel/Dashboard/Preferences/PrivateSettingsFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Support/UUID.h"

namespace mirel::dashboard {

PrivateSettingsFileFault::PrivateSettingsFileFault(Kind kind, std::string detail)
    : kind(kind), detail(std::move(detail)) {}

namespace PrivateSettingsFile {

namespace {

using FaultKind = PrivateSettingsFileFault::Kind;

// `error` must be the errno saved at the call, since later calls may overwrite it; 0 leaves the
// system text out.
[[noreturn]] void fail(FaultKind kind, const std::string& what, int error = 0) {
    std::string detail = what;
    if (error != 0) {
        detail += ": ";
        detail += std::strerror(error);
    }
    throw PrivateSettingsFileFault(kind, std::move(detail));
}

// Checks an open file and returns its size; tightens a loose mode to 0600.
std::size_t validateOpenFile(int descriptor, std::size_t maximumBytes, bool requireContent) {
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) {
        fail(FaultKind::corrupt, "fstat of the settings file failed", errno);
    }
    // A link count other than 1 means that the file has a second name or none at all, so its
    // content could be changed through another path or is already detached from this one.
    if (status.st_uid != ::getuid() || status.st_nlink != 1) {
        fail(FaultKind::corrupt, "the settings file is not a single-link file of this user");
    }
    if (!S_ISREG(status.st_mode)) {
        fail(FaultKind::corrupt, "the settings file is not a regular file");
    }
    const auto size = static_cast<std::size_t>(status.st_size);
    // The sign is tested on st_size itself, because `size` has already been converted to unsigned.
    if (status.st_size < 0 || (requireContent && size < 1) || size > maximumBytes) {
        fail(FaultKind::corrupt, "the settings file has an unacceptable size");
    }
    const mode_t mode = status.st_mode & 07777;
    if (mode == 0600) {
        return size;
    }
    // Accepts a mode where the owner can read and write, some further permission is set and no
    // special bit is. 0644 passes and becomes 0600; 0400 lacks owner write and 04600 has a special
    // bit, so both fall through to the failure.
    if ((mode & 0600) == 0600 && (mode & 0177) != 0 && (mode & 07000) == 0) {
        if (::fchmod(descriptor, 0600) != 0) {
            fail(FaultKind::corrupt, "the settings file's mode could not be tightened", errno);
        }
        return size;
    }
    fail(FaultKind::corrupt, "the settings file's permissions are unsafe");
}

void writeAll(int descriptor, std::string_view bytes) {
    std::size_t written = 0;
    // A write may take only part of the bytes, so the loop continues from the offset reached. A
    // count of 0 would never advance and is reported as EIO.
    while (written < bytes.size()) {
        const ssize_t count = ::write(descriptor, bytes.data() + written, bytes.size() - written);
        if (count > 0) {
            written += static_cast<std::size_t>(count);
        } else if (count < 0 && errno == EINTR) {
            continue;
        } else {
            fail(FaultKind::unavailable, "writing the settings file failed",
                 count < 0 ? errno : EIO);
        }
    }
}

int fsyncRetrying(int descriptor) {
    while (::fsync(descriptor) != 0) {
        if (errno != EINTR) {
            return errno;
        }
    }
    return 0;
}

// Flushes the folder entry that a rename changed. It answers false instead of throwing, because by
// then the new file is already in place.
bool syncDirectory(const std::filesystem::path& folder) {
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) {
        return false;
    }
    const bool flushed = fsyncRetrying(descriptor) == 0;
    ::close(descriptor);
    return flushed;
}

}  // namespace

std::optional<std::string> read(const std::filesystem::path& file, std::size_t maximumBytes) {
    // O_NONBLOCK keeps the open from hanging on a FIFO, which the regular-file check then rejects.
    // O_NOFOLLOW makes a symbolic link as the last path component fail here.
    const int descriptor = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0) {
        // A missing file is a normal answer, not a fault; an existing but empty file is corrupt.
        if (errno == ENOENT) {
            return std::nullopt;
        }
        fail(FaultKind::unavailable, "opening the settings file failed", errno);
    }
    struct Closer {
        int descriptor;
        ~Closer() { ::close(descriptor); }
    } closer{descriptor};
    const std::size_t size = validateOpenFile(descriptor, maximumBytes, true);
    std::string bytes(size, '\0');
    std::size_t done = 0;
    while (done < size) {
        const ssize_t count = ::read(descriptor, bytes.data() + done, size - done);
        if (count > 0) {
            done += static_cast<std::size_t>(count);
        } else if (count == 0) {
            fail(FaultKind::corrupt, "the settings file shrank while it was read");
        } else if (errno != EINTR) {
            fail(FaultKind::unavailable, "reading the settings file failed", errno);
        }
    }
    return bytes;
}

PrivateFileReplacementOutcome replace(const std::filesystem::path& file, std::string_view bytes,
                                      std::size_t maximumBytes, std::string_view temporaryPrefix,
                                      std::stop_token stop) {
    // Applies the same limits as read, so a document that could not be read back is never written.
    if (bytes.empty() || bytes.size() > maximumBytes) {
        fail(FaultKind::corrupt, "the settings document to write is empty or too large");
    }
    // The temporary file shares the target's folder because rename replaces a file atomically only
    // within one file system.
    const std::filesystem::path folder = file.parent_path();
    const std::filesystem::path temporary =
        folder / (std::string(temporaryPrefix) + support::makeLowercaseUUIDString() + ".tmp");
    int descriptor =
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor < 0) {
        fail(FaultKind::unavailable, "creating the temporary settings file failed", errno);
    }
    // Runs on every exit: closes a still open descriptor and removes the temporary name (which
    // after a successful rename no longer exists).
    struct Cleanup {
        // A reference, so that setting the outer variable to -1 tells the destructor that the
        // descriptor is already closed.
        int& descriptor;
        const std::filesystem::path& temporary;
        ~Cleanup() {
            if (descriptor >= 0) {
                ::close(descriptor);
            }
            ::unlink(temporary.c_str());
        }
    } cleanup{descriptor, temporary};
    // The umask may have removed bits from the mode given to open; this sets exactly 0600.
    if (::fchmod(descriptor, 0600) != 0) {
        fail(FaultKind::unavailable, "setting the temporary file's mode failed", errno);
    }
    // Content is not required yet, as the new file is still empty.
    validateOpenFile(descriptor, maximumBytes, false);
    writeAll(descriptor, bytes);
    // Must come before the rename; otherwise a crash could leave the final name pointing at data
    // that never reached the disk.
    if (const int error = fsyncRetrying(descriptor); error != 0) {
        fail(FaultKind::unavailable, "flushing the settings file failed", error);
    }
    const int closing = descriptor;
    // Cleared before the close, so that a failing close is not followed by a second one on a
    // number that may have been reused.
    descriptor = -1;
    if (::close(closing) != 0) {
        fail(FaultKind::unavailable, "closing the settings file failed", errno);
    }
    // The last point where a stop leaves the old file untouched; once renamed, the change is
    // reported as made.
    support::throwIfCancelled(stop);
    if (::rename(temporary.c_str(), file.c_str()) != 0) {
        fail(FaultKind::unavailable, "replacing the settings file failed", errno);
    }
    return syncDirectory(folder) ? PrivateFileReplacementOutcome::durable
                                 : PrivateFileReplacementOutcome::durabilityUnconfirmed;
}

int openValidatedLock(const std::filesystem::path& lockFile) {
    const int descriptor =
        ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (descriptor < 0) {
        fail(FaultKind::unavailable, "opening the lock file failed", errno);
    }
    struct stat status {};
    // The order matters: `status` is read only after fstat succeeded, and the mode is changed only
    // on a file that passed the other checks.
    const bool valid = ::fstat(descriptor, &status) == 0 && status.st_uid == ::getuid() &&
                       status.st_nlink == 1 && S_ISREG(status.st_mode) &&
                       ::fchmod(descriptor, 0600) == 0;
    if (!valid) {
        ::close(descriptor);
        fail(FaultKind::unavailable, "the lock file failed its checks");
    }
    return descriptor;
}

void waitToAcquire(int descriptor, bool exclusive, std::stop_token stop) {
    support::throwIfCancelled(stop);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Non-blocking attempts are repeated because a blocking flock would notice neither the stop
    // nor the deadline.
    const int operation = (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
    for (;;) {
        if (::flock(descriptor, operation) == 0) {
            return;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EWOULDBLOCK) {
            fail(FaultKind::unavailable, "locking the settings file failed", errno);
        }
        // Checked before the deadline, so a stop is reported as cancelled even when the five
        // seconds are over. With 10 ms pauses that is at most about 500 attempts.
        support::throwIfCancelled(stop);
        if (std::chrono::steady_clock::now() >= deadline) {
            fail(FaultKind::busy, "the settings file is locked by another process");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void prepareDirectory(const std::filesystem::path& folder) {
    struct stat status {};
    // lstat looks at the path itself, so a symbolic link is seen as a link and fails the directory
    // test below.
    if (::lstat(folder.c_str(), &status) != 0) {
        if (errno != ENOENT) {
            fail(FaultKind::unavailable, "inspecting the settings folder failed", errno);
        }
        // Creates one level only, so the parent must exist. EEXIST means that someone else created
        // the folder in the meantime, and the second lstat then examines what is there.
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
            fail(FaultKind::unavailable, "creating the settings folder failed", errno);
        }
        if (::lstat(folder.c_str(), &status) != 0) {
            fail(FaultKind::unavailable, "inspecting the settings folder failed", errno);
        }
    }
    if (!S_ISDIR(status.st_mode) || status.st_uid != ::getuid()) {
        fail(FaultKind::unavailable, "the settings folder is not a private folder of this user");
    }
    std::error_code error;
    const std::filesystem::path canonical = std::filesystem::canonical(folder, error);
    std::filesystem::path normal = folder.lexically_normal();
    // A trailing slash leaves an empty last component: "/a/b/" is reduced to "/a/b" to match the
    // canonical form. That form is absolute, so a relative folder is refused.
    if (!normal.has_filename()) {
        normal = normal.parent_path();
    }
    if (error || canonical != normal) {
        fail(FaultKind::unavailable, "the settings folder's path passes through a symbolic link");
    }
    if (::chmod(folder.c_str(), 0700) != 0) {
        fail(FaultKind::unavailable, "setting the settings folder's mode failed", errno);
    }
}

// The explicit unlock frees the lock even if a duplicate of the descriptor, such as one inherited
// by a forked child, is still open.
void release(int descriptor) noexcept {
    ::flock(descriptor, LOCK_UN);
    ::close(descriptor);
}

Lock::Lock(const std::filesystem::path& lockFile, bool exclusive, std::stop_token stop)
    : descriptor_(openValidatedLock(lockFile)) {
    // The destructor does not run when a constructor throws, so the descriptor has to be closed
    // here.
    try {
        waitToAcquire(descriptor_, exclusive, stop);
    } catch (...) {
        ::close(descriptor_);
        throw;
    }
}

Lock::~Lock() {
    release(descriptor_);
}

}  // namespace PrivateSettingsFile

}  // namespace mirel::dashboard
