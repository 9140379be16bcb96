#pragma once

#include <filesystem>
#include <string>

namespace mirel::repository {

// One file that staged creation copies into a new package.
struct StagedFile {
    // The file to copy.
    std::filesystem::path source;
    // The folder the source must lie in (a template or source package): the copy opens the source
    // only when no symbolic link lies between this folder and the file, and the file is regular.
    std::filesystem::path sourceRoot;
    // Path of the copy relative to the package root, components separated by "/".
    std::string relativeDestination;
    // SHA-256 the copied bytes must have: 64 lower-case hexadecimal digits.
    std::string expectedSHA256;

    friend bool operator==(const StagedFile&, const StagedFile&) = default;
};

}  // namespace mirel::repository
