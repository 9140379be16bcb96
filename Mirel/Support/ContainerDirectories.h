#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace mirel::support {

// Per-user folders of the application. The paths are computed, not created; callers prepare
// the folders they use with preparePrivateDirectory.
//
// Normally from the XDG base-directory variables (relative values are ignored, as the XDG rules
// require):
//   applicationSupportDirectory  $XDG_DATA_HOME/Mirel   (default ~/.local/share/Mirel)
//   cachesDirectory              $XDG_CACHE_HOME/Mirel  (default ~/.cache/Mirel)
//   runtimeDirectory             $XDG_RUNTIME_DIR/mirel (default <temp>/mirel-runtime-<uid>)
// With a container root (setContainerRootOverrideForTesting, else the environment variable
// MIREL_HOME_OVERRIDE) all three live under it: <root>/data/Mirel, <root>/cache/Mirel and
// <root>/runtime/mirel.
std::filesystem::path applicationSupportDirectory();
std::filesystem::path cachesDirectory();
std::filesystem::path runtimeDirectory();

// Run at the start of the process, before any thread or graphics driver starts. When the caches
// folder cannot be prepared or written (a read-only folder), the caches move to a private folder
// in the runtime folder for this run (XDG_CACHE_HOME is set to it); when it cannot be written or
// its disk has less than `minimumFreeBytes` free, the graphics driver's disk cache is turned off
// (MESA_SHADER_CACHE_DISABLE). Then settles the driver's own cache folder as
// settleGraphicsDriverCache does. Caches are optional: nothing is reported to the person.
void settleCachesDirectory(std::uintmax_t minimumFreeBytes = 64u * 1024u * 1024u);

// Run before the graphics driver starts (by the application and by each warm-up helper). The
// driver writes its multi-file cache's index through a shared mapping of a file it only sizes
// with ftruncate, so on a disk that fills up a write into a hole of it kills the process with
// SIGBUS. Unless the driver's cache is already off, its folder (found as the driver finds it) is
// created, and the index is given all its blocks at the size and in the (zero-filled) format the
// driver expects, keeping its entries; when the folder cannot be written, has less than
// `minimumFreeBytes` free, is on a filesystem that copies every written block (btrfs, where the
// allocated index does not stop the SIGBUS), or the index cannot be allocated, the driver's cache
// is turned off.
void settleGraphicsDriverCache(std::uintmax_t minimumFreeBytes = 64u * 1024u * 1024u);

// The size of the driver's multi-file cache index: the total cache size (8 bytes) and 65536 keys
// of 20 bytes.
inline constexpr std::uintmax_t kDriverCacheIndexBytes = 8u + 65536u * 20u;

// Replaces (or with std::nullopt, removes) the container root for this process. Takes
// precedence over MIREL_HOME_OVERRIDE. Thread-safe.
void setContainerRootOverrideForTesting(std::optional<std::filesystem::path> root);

// The container root in force, if any.
std::optional<std::filesystem::path> containerRootOverride();

// Ensures `directory` is a private folder of the current user: creates missing parents with
// default permissions and the folder itself with mode 0700; an existing one must be a real
// folder (not a symbolic link) owned by the effective user, and its mode is tightened to 0700.
// Throws FileOperationFailure.
void preparePrivateDirectory(const std::filesystem::path& directory);

// True when `directory` exists as a folder (not a symbolic link to one) owned by the effective
// user. Nothing is created or changed.
bool isRealDirectoryOwnedByUser(const std::filesystem::path& directory);

}  // namespace mirel::support
