/*
 * Opens files beneath a root folder without following links below it, then reads, compares or
 * describes what was opened. The public functions share openInsideRoot, which walks down from the
 * root by descriptor and returns the open file with its fstat status. They go on working with that
 * descriptor and do not look the path up again, so a later change of names cannot switch the file.
 * Refusals leave as SafeFileReadFailure, and an injected fault is treated as the errno of the step
 * it precedes.
 */
#include "Mirel/Support/SafeFileRead.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <vector>

#include "Mirel/Support/FileDescriptor.h"
#include "Mirel/Support/FileOperationFaults.h"

namespace mirel::support {

namespace {

using Reason = SafeFileReadFailureReason;

// The status is taken from the descriptor, so both describe the same file even if its name is
// reused later. The path is kept for failure reports.
struct OpenedFile {
    FileDescriptor descriptor;
    struct stat status {};
    std::filesystem::path path;
};

Reason reasonForErrno(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            return Reason::notFound;
        case ELOOP:
            return Reason::symbolicLink;
        default:
            return Reason::unreadable;
    }
}

[[noreturn]] void fail(Reason reason, const std::filesystem::path& path, int error = 0) {
    throw SafeFileReadFailure(reason, path, error);
}

// Explains why openat of `name` in `directory` failed, looking at the entry without following
// it: a link is reported as a link whatever errno the open gave.
[[noreturn]] void failOpening(int directory, const std::string& name,
                              const std::filesystem::path& path, int error) {
    // Linux answers ENOTDIR when a link is opened with O_DIRECTORY and O_NOFOLLOW, which
    // reasonForErrno alone would call notFound. The errno was passed in by value, so this call may
    // overwrite it.
    struct stat status {};
    if (::fstatat(directory, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(status.st_mode)) {
        fail(Reason::symbolicLink, path, error);
    }
    fail(reasonForErrno(error), path, error);
}

// Returns a raw descriptor that the caller must take over, or a negative value with errno still
// set for the caller to read.
int openAt(int directory, const std::string& name, int flags) {
    int descriptor;
    do {
        descriptor = ::openat(directory, name.c_str(), flags);
    } while (descriptor < 0 && errno == EINTR);
    return descriptor;
}

std::filesystem::path withoutTrailingSeparator(std::filesystem::path path) {
    // A normalised path keeps its final slash as an empty file name: "/data/docs/" becomes
    // "/data/docs". The path "/" has no relative part and stays as it is.
    if (!path.has_filename() && path.has_relative_path()) {
        path = path.parent_path();
    }
    return path;
}

// Opens the regular file `file` under `root`, one component at a time, never following a link
// below the root.
OpenedFile openInsideRoot(const std::filesystem::path& file, const std::filesystem::path& root) {
    const std::filesystem::path normalRoot = withoutTrailingSeparator(root.lexically_normal());
    // This works on text alone. With root "/data", "a/../b.txt" gives "b.txt", while "/database/x"
    // gives "../database/x" and is refused although the strings share a prefix.
    const std::filesystem::path full =
        (file.is_absolute() ? file : normalRoot / file).lexically_normal();
    const std::filesystem::path relative = full.lexically_relative(normalRoot);
    std::vector<std::string> components;
    for (const auto& component : relative) {
        // The root itself comes out as ".", which leaves no components and is refused below. A
        // trailing slash yields an empty last component, which is dropped.
        if (!component.empty() && component != ".") {
            components.push_back(component.string());
        }
    }
    // In the normalised result a path that leaves the root starts with "..", so checking the first
    // component is enough.
    if (normalRoot.empty() || components.empty() || components.front() == "..") {
        fail(Reason::outsideRoot, file);
    }

    std::filesystem::path current = normalRoot;
    if (const int injected = FileOperationFaultInjector::consult(FileOperationStep::open)) {
        fail(reasonForErrno(injected), current, injected);
    }
    FileDescriptor directory(
        openAt(AT_FDCWD, normalRoot.string(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // The root may be reached through links, so a loop of links here is reported as notFound, not
    // symbolicLink. The failure still carries the real errno.
    if (!directory) {
        const int error = errno;
        fail(reasonForErrno(error == ELOOP ? ENOENT : error), current, error);
    }

    // O_NOFOLLOW guards just the last component of a path, hence one open per folder. For
    // "a/b/c.txt" the loop opens a, then b inside it, and leaves c.txt for the steps below.
    for (std::size_t index = 0; index + 1 < components.size(); ++index) {
        current /= components[index];
        if (const int injected = FileOperationFaultInjector::consult(FileOperationStep::open)) {
            fail(reasonForErrno(injected), current, injected);
        }
        FileDescriptor next(openAt(directory.get(), components[index],
                                   O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next) {
            failOpening(directory.get(), components[index], current, errno);
        }
        directory = std::move(next);
    }

    const std::string& name = components.back();
    OpenedFile opened;
    opened.path = current / name;
    // Look before opening, so that a device or FIFO is never opened at all.
    struct stat entry {};
    if (::fstatat(directory.get(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
        fail(reasonForErrno(errno), opened.path, errno);
    }
    if (S_ISLNK(entry.st_mode)) {
        fail(Reason::symbolicLink, opened.path);
    }
    if (!S_ISREG(entry.st_mode)) {
        fail(Reason::notRegularFile, opened.path);
    }
    if (const int injected = FileOperationFaultInjector::consult(FileOperationStep::open)) {
        fail(reasonForErrno(injected), opened.path, injected);
    }
    // O_NONBLOCK keeps a FIFO swapped in after the check from stalling the open.
    opened.descriptor.reset(
        openAt(directory.get(), name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!opened.descriptor) {
        failOpening(directory.get(), name, opened.path, errno);
    }
    // The entry may have been swapped between the look and the open, so the type is judged again
    // on the descriptor. Callers receive this status, not `entry`.
    if (::fstat(opened.descriptor.get(), &opened.status) != 0) {
        fail(Reason::unreadable, opened.path, errno);
    }
    if (!S_ISREG(opened.status.st_mode)) {
        fail(Reason::notRegularFile, opened.path);
    }
    return opened;
}

}  // namespace

std::string readFileSafely(const std::filesystem::path& file, const std::filesystem::path& root,
                           std::uint64_t maximumBytes, const SafeFileOpenedCheck& checkOpened) {
    OpenedFile opened = openInsideRoot(file, root);
    // Runs before the size test, so a refusal by the caller takes precedence over tooLarge.
    if (checkOpened) {
        checkOpened(opened.status);
    }
    const auto size = static_cast<std::uint64_t>(opened.status.st_size);
    if (size > maximumBytes) {
        fail(Reason::tooLarge, opened.path);
    }
    if (const int injected = FileOperationFaultInjector::consult(FileOperationStep::read)) {
        fail(Reason::unreadable, opened.path, injected);
    }
    // One byte beyond the limit is requested so that growth since fstat is noticed.
    const std::uint64_t limit =
        maximumBytes == std::numeric_limits<std::uint64_t>::max() ? maximumBytes : maximumBytes + 1;
    std::string contents;
    // One spare byte lets an unchanged file reach end of file without growing the buffer: 10 bytes
    // get a buffer of 11, one read fills 10 and the next returns 0.
    contents.resize(static_cast<std::size_t>(size < limit ? size + 1 : limit));
    std::uint64_t filled = 0;
    for (;;) {
        // Reached when the file holds more than fstat said, as with procfs files that report size
        // 0: the buffer grows from 1 byte to 4098, capped at limit. Growing first also keeps the
        // read length above zero, so a count of 0 really means end of file.
        if (filled == contents.size()) {
            if (filled >= limit) {
                break;
            }
            const std::uint64_t grown = std::min<std::uint64_t>(limit, filled * 2 + 4096);
            contents.resize(static_cast<std::size_t>(grown));
        }
        const ssize_t count = ::read(opened.descriptor.get(), contents.data() + filled,
                                     contents.size() - static_cast<std::size_t>(filled));
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail(Reason::unreadable, opened.path, errno);
        }
        if (count == 0) {
            break;
        }
        filled += static_cast<std::uint64_t>(count);
    }
    // With a maximum of 100, reading stops at 101 bytes at the latest, and that extra byte is what
    // proves the file too large.
    if (filled > maximumBytes) {
        fail(Reason::tooLarge, opened.path);
    }
    contents.resize(static_cast<std::size_t>(filled));
    return contents;
}

FileDescriptor openFileSafely(const std::filesystem::path& file,
                              const std::filesystem::path& root) {
    // The descriptor still carries O_NONBLOCK from the open, which does not change reads of a
    // regular file.
    return std::move(openInsideRoot(file, root).descriptor);
}

bool fileContentsEqualSafely(const std::filesystem::path& file, const std::filesystem::path& root,
                             std::string_view expected, const SafeFileOpenedCheck& checkOpened) {
    OpenedFile opened = openInsideRoot(file, root);
    if (checkOpened) {
        checkOpened(opened.status);
    }
    if (static_cast<std::uint64_t>(opened.status.st_size) != expected.size()) {
        return false;
    }
    if (const int injected = FileOperationFaultInjector::consult(FileOperationStep::read)) {
        fail(Reason::unreadable, opened.path, injected);
    }
    // On the stack: a fresh heap block of this size would cost a page fault per page.
    char block[65536];
    std::size_t compared = 0;
    for (;;) {
        const ssize_t count = ::read(opened.descriptor.get(), block, sizeof block);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail(Reason::unreadable, opened.path, errno);
        }
        if (count == 0) {
            // Fewer bytes than expected means the file shrank after fstat.
            return compared == expected.size();
        }
        // `compared` never exceeds expected.size(), so the subtraction below cannot wrap. With 2
        // bytes left and 5 read, the length test returns false before memcmp could run past
        // `expected`.
        const auto read = static_cast<std::size_t>(count);
        // A file that grew since fstat holds more than `expected`.
        if (read > expected.size() - compared ||
            std::memcmp(block, expected.data() + compared, read) != 0) {
            return false;
        }
        compared += read;
    }
}

// The file is really opened, so one that exists but may not be opened for reading throws instead
// of giving a status.
std::optional<SafeFileStatus> statFileSafely(const std::filesystem::path& file,
                                             const std::filesystem::path& root) {
    try {
        OpenedFile opened = openInsideRoot(file, root);
        SafeFileStatus status;
        status.size = static_cast<std::uint64_t>(opened.status.st_size);
        status.modificationTime = std::chrono::system_clock::time_point(
            std::chrono::duration_cast<std::chrono::system_clock::duration>(
                std::chrono::seconds(opened.status.st_mtim.tv_sec) +
                std::chrono::nanoseconds(opened.status.st_mtim.tv_nsec)));
        status.device = opened.status.st_dev;
        status.inode = opened.status.st_ino;
        return status;
    } catch (const SafeFileReadFailure& failure) {
        // A missing root also ends here, since openInsideRoot reports it with the same reason.
        if (failure.reason() == Reason::notFound) {
            return std::nullopt;
        }
        throw;
    }
}

}  // namespace mirel::support
