#include "Mirel/Support/OwnedFileRemoval.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace mirel::support {

namespace {

// Whether `name` in `folder` is still the file open at `descriptor`.
bool namesOpenFile(int folder, const char* name, int descriptor) noexcept {
    struct stat named {};
    struct stat open {};
    return ::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           ::fstat(descriptor, &open) == 0 && named.st_dev == open.st_dev &&
           named.st_ino == open.st_ino;
}

}  // namespace

FileDescriptor openFolderNoFollow(int parent, const char* name) noexcept {
    return FileDescriptor(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

FileDescriptor createHeldFile(int folder, const char* name, mode_t mode) noexcept {
    FileDescriptor file(
        ::openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode));
    if (!file) {
        return file;
    }
    if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error == EWOULDBLOCK || error == EINTR) {
            // A sweep locked the file between its creation and this lock and removes it.
            file.reset();
            errno = EAGAIN;
            return file;
        }
        // No flock on this file system: a sweep cannot lock the file either and leaves it.
        return file;
    }
    // A sweep that locked and removed the file before this lock was taken released it: the
    // name no longer leads here.
    if (!namesOpenFile(folder, name, file.get())) {
        file.reset();
        errno = EAGAIN;
    }
    return file;
}

void removeUnheldOwnedFilesMatching(const FileDescriptor& folder,
                                    const std::function<bool(std::string_view)>& matches) noexcept {
    if (!folder) {
        return;
    }
    try {
        DIR* listing = ::fdopendir(::dup(folder.get()));
        if (listing == nullptr) {
            return;
        }
        // Listed first, removed afterwards: removing while reading may skip entries.
        std::vector<std::string> names;
        try {
            while (const dirent* entry = ::readdir(listing)) {
                if (matches(entry->d_name)) {
                    names.emplace_back(entry->d_name);
                }
            }
        } catch (...) {
            ::closedir(listing);
            return;
        }
        ::closedir(listing);
        for (const std::string& name : names) {
            // Not blocking: a FIFO put under the name is never waited on.
            const FileDescriptor file(::openat(folder.get(), name.c_str(),
                                               O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
            struct stat status {};
            if (!file || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
                status.st_uid != ::geteuid()) {
                continue;
            }
            // Held by a live writer, or not lockable at all: not proven abandoned.
            if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
                continue;
            }
            // Removed under the lock, and only when the name still leads to the file locked.
            if (namesOpenFile(folder.get(), name.c_str(), file.get())) {
                ::unlinkat(folder.get(), name.c_str(), 0);
            }
        }
    } catch (...) {
        // Only an allocation can fail here; the files stay.
    }
}

}  // namespace mirel::support
