#pragma once

#include <filesystem>
#include <string>

namespace mirel::repository {

// What staged creation does with a copy whose bytes do not have the digest expected of them.
enum class StagedFileMismatch {
    // Fails the creation: "A source asset changed while it was being imported." (the file was
    // read before, and its bytes have changed since).
    sourceChanged,
    // Fails the creation: "A packaged asset failed checksum validation." (the digest is the one
    // the source package records, checked by this very copy).
    checksumFailed,
    // Removes the copy and goes on: the new package lists the file but lacks it, as a file the
    // source package was missing.
    leftOut,
};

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
    StagedFileMismatch onMismatch = StagedFileMismatch::sourceChanged;

    friend bool operator==(const StagedFile&, const StagedFile&) = default;
};

}  // namespace mirel::repository
