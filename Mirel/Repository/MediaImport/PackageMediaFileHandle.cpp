/*
 * Walks from the package folder down to one media file with openat, a component at a time, and
 * turns the result into a path that goes through the last opened folder. The file itself is opened
 * just to prove that it is a regular file; that descriptor closes when open() returns, while the
 * folder's descriptor lives on in the handle and keeps the path usable.
 */
#include "Mirel/Repository/MediaImport/PackageMediaFileHandle.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <string>
#include <vector>

namespace mirel::repository {

namespace fs = std::filesystem;

// folder_ is declared before path_ and so is initialised first; the path needs its number. Folder
// descriptor 7 and "a.mp4" give "/proc/self/fd/7/a.mp4".
PackageMediaFileHandle::PackageMediaFileHandle(support::FileDescriptor folder,
                                               const std::string& name)
    : folder_(std::move(folder)),
      path_(fs::path("/proc/self/fd") / std::to_string(folder_.get()) / name) {}

std::optional<PackageMediaFileHandle> PackageMediaFileHandle::open(const fs::path& package,
                                                                   const fs::path& relativePath) {
    if (relativePath.empty() || relativePath.is_absolute()) {
        return std::nullopt;
    }
    std::vector<std::string> components;
    // Normalising folds "a/../b" to "b", so a ".." that is still there leads out of the package.
    for (const fs::path& component : relativePath.lexically_normal()) {
        const std::string name = component.string();
        if (name.empty() || name == ".") {
            continue;
        }
        if (name == "..") {
            return std::nullopt;
        }
        components.push_back(name);
    }
    if (components.empty()) {
        return std::nullopt;
    }

    // The package folder itself is trusted (it may be reached through links); nothing below it.
    support::FileDescriptor folder(::open(package.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder) {
        return std::nullopt;
    }
    // Stops before the last component, so for a bare file name the folder stays the package
    // itself.
    for (std::size_t index = 0; index + 1 < components.size(); ++index) {
        support::FileDescriptor next(::openat(folder.get(), components[index].c_str(),
                                              O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next) {
            return std::nullopt;
        }
        folder = std::move(next);
    }
    support::FileDescriptor file(::openat(folder.get(), components.back().c_str(),
                                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat status {};
    if (!file || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return std::nullopt;
    }
    return PackageMediaFileHandle(std::move(folder), components.back());
}

}  // namespace mirel::repository
