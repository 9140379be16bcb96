#include "Mirel/Support/ContainerDirectories.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "Mirel/Support/FileDescriptor.h"
#include "Mirel/Support/FileOperationFailure.h"
#include "Mirel/Support/FileSystemCalls.h"

namespace mirel::support {

namespace {

constexpr const char* kOverrideVariable = "MIREL_HOME_OVERRIDE";

std::mutex& overrideMutex() {
    static std::mutex mutex;
    return mutex;
}

std::optional<std::filesystem::path>& overrideRoot() {
    static std::optional<std::filesystem::path> root;
    return root;
}

// An environment variable's value when it is set to an absolute path.
std::optional<std::filesystem::path> absoluteVariable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') {
        return std::nullopt;
    }
    std::filesystem::path path(value);
    if (!path.is_absolute()) {
        return std::nullopt;
    }
    return path;
}

std::filesystem::path homeDirectory() {
    if (auto home = absoluteVariable("HOME")) {
        return *home;
    }
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd* result = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &result) == 0 &&
        result != nullptr && result->pw_dir != nullptr && result->pw_dir[0] == '/') {
        return result->pw_dir;
    }
    // Without any home the per-user data goes below the temporary folder, named by user.
    return std::filesystem::temp_directory_path() / ("mirel-home-" + std::to_string(::geteuid()));
}

}  // namespace

void setContainerRootOverrideForTesting(std::optional<std::filesystem::path> root) {
    std::lock_guard lock(overrideMutex());
    overrideRoot() = std::move(root);
}

std::optional<std::filesystem::path> containerRootOverride() {
    {
        std::lock_guard lock(overrideMutex());
        if (overrideRoot()) {
            return overrideRoot();
        }
    }
    const char* value = std::getenv(kOverrideVariable);
    if (value != nullptr && *value != '\0') {
        return std::filesystem::absolute(value);
    }
    return std::nullopt;
}

std::filesystem::path applicationSupportDirectory() {
    if (auto root = containerRootOverride()) {
        return *root / "data" / "Mirel";
    }
    if (auto data = absoluteVariable("XDG_DATA_HOME")) {
        return *data / "Mirel";
    }
    return homeDirectory() / ".local" / "share" / "Mirel";
}

std::filesystem::path cachesDirectory() {
    if (auto root = containerRootOverride()) {
        return *root / "cache" / "Mirel";
    }
    if (auto cache = absoluteVariable("XDG_CACHE_HOME")) {
        return *cache / "Mirel";
    }
    return homeDirectory() / ".cache" / "Mirel";
}

std::filesystem::path runtimeDirectory() {
    if (auto root = containerRootOverride()) {
        return *root / "runtime" / "mirel";
    }
    if (auto runtime = absoluteVariable("XDG_RUNTIME_DIR")) {
        return *runtime / "mirel";
    }
    return std::filesystem::temp_directory_path() /
           ("mirel-runtime-" + std::to_string(::geteuid()));
}

void preparePrivateDirectory(const std::filesystem::path& directory) {
    const std::filesystem::path target = directory.lexically_normal();
    // Missing parents first, then the folder itself; every folder made here is private (0700).
    const std::filesystem::path parent = target.parent_path();
    if (!parent.empty()) {
        std::vector<std::filesystem::path> missing;
        for (std::filesystem::path current = parent; !current.empty();
             current = current.parent_path()) {
            struct stat status {};
            if (::stat(current.c_str(), &status) == 0) {
                break;
            }
            missing.push_back(current);
            if (current == current.parent_path()) {
                break;
            }
        }
        for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
            detail::throwIfFaultInjected(FileOperationStep::createDirectory, *it);
            if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST) {
                throw FileOperationFailure(FileOperationStep::createDirectory, *it, errno);
            }
        }
    }
    struct stat existing {};
    if (::lstat(target.c_str(), &existing) != 0) {
        detail::throwIfFaultInjected(FileOperationStep::createDirectory, target);
        if (::mkdir(target.c_str(), 0700) != 0 && errno != EEXIST) {
            throw FileOperationFailure(FileOperationStep::createDirectory, target, errno);
        }
    }

    // Inspect what is there through a descriptor, so the checks and the chmod apply to the same
    // folder.
    detail::throwIfFaultInjected(FileOperationStep::open, target);
    FileDescriptor descriptor(
        ::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!descriptor) {
        int error = errno;
        // Linux reports a symbolic link opened as a folder without following it as no folder.
        struct stat link {};
        if (error == ENOTDIR && ::lstat(target.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
            error = ELOOP;
        }
        throw FileOperationFailure(
            FileOperationStep::open, target, error,
            error == ELOOP || error == ENOTDIR ? "not a folder, or a symbolic link" : "");
    }
    struct stat status {};
    if (::fstat(descriptor.get(), &status) != 0) {
        throw FileOperationFailure(FileOperationStep::inspect, target, errno);
    }
    if (status.st_uid != ::geteuid()) {
        throw FileOperationFailure(FileOperationStep::inspect, target, EPERM,
                                   "the folder belongs to another user");
    }
    if ((status.st_mode & 07777) != 0700) {
        detail::throwIfFaultInjected(FileOperationStep::setPermissions, target);
        if (::fchmod(descriptor.get(), 0700) != 0) {
            throw FileOperationFailure(FileOperationStep::setPermissions, target, errno);
        }
    }
}

bool isRealDirectoryOwnedByUser(const std::filesystem::path& directory) {
    struct stat status {};
    return ::lstat(directory.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
           status.st_uid == ::geteuid();
}

namespace {

// True when a file can be made and written in `directory`; the probe is removed again.
bool directoryTakesWrites(const std::filesystem::path& directory) {
    std::string name = (directory / ".write-probe-XXXXXX").string();
    const int descriptor = ::mkstemp(name.data());
    if (descriptor < 0) {
        return false;
    }
    const char byte = 0;
    const bool written = ::write(descriptor, &byte, 1) == 1 && ::fsync(descriptor) == 0;
    ::close(descriptor);
    ::unlink(name.c_str());
    return written;
}

}  // namespace

void settleCachesDirectory(std::uintmax_t minimumFreeBytes) {
    const std::filesystem::path caches = cachesDirectory();
    bool writable = false;
    try {
        preparePrivateDirectory(caches);
        writable = directoryTakesWrites(caches);
    } catch (const std::exception&) {
        writable = false;
    }
    struct statvfs space {};
    const bool roomy =
        writable && ::statvfs(caches.c_str(), &space) == 0 &&
        static_cast<std::uintmax_t>(space.f_bavail) * space.f_frsize >= minimumFreeBytes;
    if (!roomy) {
        ::setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    }
    if (writable || containerRootOverride()) {
        return;
    }
    try {
        const std::filesystem::path runtime = runtimeDirectory();
        preparePrivateDirectory(runtime);
        const std::filesystem::path fallback = runtime / "cache";
        preparePrivateDirectory(fallback / "Mirel");
        ::setenv("XDG_CACHE_HOME", fallback.c_str(), 1);
        std::fprintf(stderr, "Mirel: the caches folder %s cannot be written; using %s\n",
                     caches.c_str(), (fallback / "Mirel").c_str());
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "Mirel: no caches folder can be written: %s\n", failure.what());
    }
}

}  // namespace mirel::support
