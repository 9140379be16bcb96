/*
 * Reads a path's device and inode numbers with a single stat call, so two looks at one path can be
 * compared; a failed call gives nullopt.
 */
#include "Mirel/Repository/Library/ProjectLibraryFileIdentity.h"

#include <sys/stat.h>

namespace mirel::repository {

std::optional<ProjectLibraryFileIdentity> ProjectLibraryFileIdentity::of(
    const std::filesystem::path& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return ProjectLibraryFileIdentity{static_cast<std::uint64_t>(status.st_dev),
                                      static_cast<std::uint64_t>(status.st_ino)};
}

}  // namespace mirel::repository
