/*
 * Decides whether a folder may serve as the private audio folder. Both entry points normalise the
 * path first; prepare then creates or tightens the folder, while existingPrivateDirectory only
 * inspects it. Refusals share one failure, whichever check fails.
 */
#include "Mirel/Catalog/Music/UserBackgroundAudioLibraryDirectory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "Mirel/Scene/Audio/UserBackgroundAudioLibraryContract.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Support/ContainerDirectories.h"

namespace mirel::catalog::UserBackgroundAudioLibraryDirectory {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void unavailable() {
    throw scene::UserBackgroundAudioLibraryFailures::unavailable();
}

// An absolute path of 1 to 4096 bytes, normalised, without a trailing separator.
fs::path admitted(const fs::path& directory) {
    fs::path path = directory.lexically_normal();
    // "/a/b/" has an empty file name and becomes "/a/b"; the root "/" has no relative part and is
    // left alone. An empty path stays empty and fails the absolute test below.
    if (path.has_relative_path() && !path.has_filename()) {
        path = path.parent_path();
    }
    if (!path.is_absolute() || path.string().size() > 4096) {
        unavailable();
    }
    return path;
}

bool resolvesToItself(const fs::path& path) {
    // realpath follows every link, so a link anywhere on the path gives a different result, and a
    // missing path gives null. It allocates the buffer itself, hence the free deleter.
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                               &std::free);
    return resolved && fs::path(resolved.get()) == path;
}

void preparePrivateDirectory(const fs::path& path, bool createsIntermediates) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        if (errno != ENOENT) {
            unavailable();
        }
        std::error_code error;
        if (createsIntermediates) {
            fs::create_directories(path.parent_path(), error);
        }
        // EEXIST is accepted because something else may have created the entry since the lstat;
        // the checks below judge whatever is there now.
        if (error || (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)) {
            unavailable();
        }
    }
    // The order matters: chmod follows links, so it runs only after the entry proved to be a real
    // directory of this user.
    if (::lstat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) ||
        status.st_uid != ::geteuid() || !resolvesToItself(path) ||
        ::chmod(path.c_str(), 0700) != 0) {
        unavailable();
    }
}

}  // namespace

fs::path defaultDirectory() {
    return (support::applicationSupportDirectory() / "Background Audio").lexically_normal();
}

fs::path prepare(const fs::path& directory) {
    const fs::path path = admitted(directory);
    if (path == defaultDirectory()) {
        // The data folder comes first, since the mkdir for the audio folder creates one level
        // only.
        preparePrivateDirectory(path.parent_path(), true);
    }
    preparePrivateDirectory(path, false);
    return path;
}

std::optional<fs::path> existingPrivateDirectory(const fs::path& directory) {
    const fs::path path = admitted(directory);
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        if (errno == ENOENT) {
            return std::nullopt;
        }
        unavailable();
    }
    // Mode 0750 leaves 0050 under the mask and is refused; 0700 leaves 0.
    if (!S_ISDIR(status.st_mode) || (status.st_mode & 0077) != 0 || status.st_uid != ::geteuid() ||
        !resolvesToItself(path)) {
        unavailable();
    }
    return path;
}

}  // namespace mirel::catalog::UserBackgroundAudioLibraryDirectory
