#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "Mirel/Support/FileDescriptor.h"
#include "Mirel/Support/SafeFileReadFailure.h"

namespace mirel::support {

// Reads a whole file that must lie inside `root`, refusing anything a hostile folder could use
// to redirect or stall the read. Rules:
// - `file` (absolute, or relative to `root`) is normalised lexically and must name an entry
//   strictly inside `root`;
// - no folder between `root` and the file, and not the file itself, may be a symbolic link
//   (each folder is opened relative to the previous one without following links; `root` itself
//   is trusted and may be reached through links);
// - the file must be a regular file: FIFOs, sockets, devices and folders are refused without
//   blocking;
// - at most `maximumBytes` bytes; a file that grows past the limit while it is read is refused.
// Failures throw SafeFileReadFailure.
// `checkOpened`, when given, is told the status of the file that was opened before a byte of it
// is read, and throws to refuse it: what a look before the read saw (its owner, say) is not
// proof of the file that the open finds.
using SafeFileOpenedCheck = std::function<void(const struct stat& opened)>;
std::string readFileSafely(const std::filesystem::path& file, const std::filesystem::path& root,
                           std::uint64_t maximumBytes, const SafeFileOpenedCheck& checkOpened = {});

// Opens, for reading, a file that must lie inside `root`, by the same rules as readFileSafely
// (without a size limit). The descriptor refers to the regular file that was checked, so a link
// or FIFO swapped in later cannot redirect reads through it.
FileDescriptor openFileSafely(const std::filesystem::path& file, const std::filesystem::path& root);

// Whether the file, read by the same rules as readFileSafely, holds exactly `expected` (false as
// soon as its size or a byte differs). Reads through one small buffer instead of a copy of the
// whole file. Failures throw SafeFileReadFailure as readFileSafely's do.
bool fileContentsEqualSafely(const std::filesystem::path& file, const std::filesystem::path& root,
                             std::string_view expected,
                             const SafeFileOpenedCheck& checkOpened = {});

struct SafeFileStatus {
    std::uint64_t size = 0;
    std::chrono::system_clock::time_point modificationTime;
    dev_t device = 0;
    ino_t inode = 0;

    friend bool operator==(const SafeFileStatus&, const SafeFileStatus&) = default;
};

// The status of a file by the same rules as readFileSafely (without a size limit and without
// reading it): std::nullopt when the file or one of its folders does not exist; every other
// refusal throws SafeFileReadFailure.
std::optional<SafeFileStatus> statFileSafely(const std::filesystem::path& file,
                                             const std::filesystem::path& root);

}  // namespace mirel::support
