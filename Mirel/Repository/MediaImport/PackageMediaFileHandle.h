#pragma once

#include <filesystem>
#include <optional>

#include "Mirel/Support/FileDescriptor.h"

namespace mirel::repository {

// A project-owned media file opened for a reader that takes a path (FFmpeg, Qt's image readers)
// without letting the package redirect it: the file is opened beneath the package folder one
// component at a time without following symbolic links, must be a regular file, and is then
// handed to the reader through the descriptor of its already opened folder, so that a link or a
// swapped folder planted in the package cannot make the reader open anything else. Readers open
// the last component without following links, so a file swapped for a link is refused too.
class PackageMediaFileHandle {
public:
    // Nothing when `relativePath` is empty, absolute, climbs out with "..", passes through or
    // names a symbolic link, or does not name an openable regular file (a FIFO is refused
    // without blocking).
    static std::optional<PackageMediaFileHandle> open(const std::filesystem::path& package,
                                                      const std::filesystem::path& relativePath);

    // "/proc/self/fd/<folder>/<name>": the file's name inside the folder opened by this handle,
    // valid for as long as the handle lives; the name keeps its extension for readers that
    // choose a format by it.
    const std::filesystem::path& path() const { return path_; }

private:
    PackageMediaFileHandle(support::FileDescriptor folder, const std::string& name);

    support::FileDescriptor folder_;
    std::filesystem::path path_;
};

}  // namespace mirel::repository
