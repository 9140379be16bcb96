#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

#include "Mirel/Support/FileDescriptor.h"

namespace mirel::repository {

// Opening and naming media files safely: never through a symbolic link at the last component,
// never blocking on a FIFO or device, always close-on-exec.
namespace MediaFileAccess {

// Absolute and lexically normalised, without a trailing "/" (symbolic links are not resolved).
std::filesystem::path standardized(const std::filesystem::path& path);

// Opens `path` read-only without following a final symbolic link and without blocking. The
// descriptor is invalid on failure, with errno set. Consults the fault seam's open step.
support::FileDescriptor openForReading(const std::filesystem::path& path);

// Opens a regular file read-only (as above) and reports its status; nothing when the file
// cannot be opened or is not a regular file.
struct RegularFile {
    support::FileDescriptor descriptor;
    struct stat status {};
};
std::optional<RegularFile> openRegularFile(const std::filesystem::path& path);

// The lower-cased file-name extension of `path` ("" when it has none).
std::string lowercasedExtension(const std::filesystem::path& path);

}  // namespace MediaFileAccess

}  // namespace mirel::repository
