#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace mirel::repository {

// The device and inode numbers of a file-system object, by which a path that was replaced between
// two looks is noticed. Symbolic links are followed.
struct ProjectLibraryFileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;

    friend bool operator==(const ProjectLibraryFileIdentity&,
                           const ProjectLibraryFileIdentity&) = default;

    // Nothing when the path cannot be inspected (it does not exist, among others).
    static std::optional<ProjectLibraryFileIdentity> of(const std::filesystem::path& path);
};

}  // namespace mirel::repository
