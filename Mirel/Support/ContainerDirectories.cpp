#include "Mirel/Support/ContainerDirectories.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <pwd.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "Mirel/Support/FileDescriptor.h"
#include "Mirel/Support/FileOperationFailure.h"
#include "Mirel/Support/FileSystemCalls.h"

namespace mirel::support {

namespace {

constexpr const char* kOverrideVariable = "MIREL_HOME_OVERRIDE";
constexpr const char* kDriverCacheName = "mesa_shader_cache";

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

bool hasFreeBytes(const std::filesystem::path& directory, std::uintmax_t minimumFreeBytes) {
    struct statvfs space {};
    return ::statvfs(directory.c_str(), &space) == 0 &&
           static_cast<std::uintmax_t>(space.f_bavail) * space.f_frsize >= minimumFreeBytes;
}

// Whether `directory` is on a filesystem that copies a block on every write to it (btrfs): there a
// write through the driver's mapping needs new space even where the index has all its blocks, so a
// full disk still kills the process.
bool copiesOnWrite(const std::filesystem::path& directory) {
    struct statfs filesystem {};
    return ::statfs(directory.c_str(), &filesystem) == 0 &&
           static_cast<unsigned long>(filesystem.f_type) == BTRFS_SUPER_MAGIC;
}

// The driver's reading of a yes/no variable: unset or unrecognised is `fallback`.
bool driverFlag(const char* name, bool fallback) {
    const char* value = std::getenv(name);
    if (value == nullptr) {
        return fallback;
    }
    for (const char* yes : {"1", "true", "y", "yes"}) {
        if (::strcasecmp(value, yes) == 0) {
            return true;
        }
    }
    for (const char* no : {"0", "false", "n", "no"}) {
        if (::strcasecmp(value, no) == 0) {
            return false;
        }
    }
    return fallback;
}

bool driverCacheTurnedOff() {
    return driverFlag("MESA_SHADER_CACHE_DISABLE", false) ||
           driverFlag("MESA_GLSL_CACHE_DISABLE", false);
}

void turnDriverCacheOff() {
    ::setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
}

// The folder the driver keeps its multi-file cache in, found as the driver finds it: its own
// variable, else XDG_CACHE_HOME (taken as it is), else the account's home folder. Empty when the
// driver would find none (and keep no cache).
std::filesystem::path driverCacheFolder() {
    const char* base = std::getenv("MESA_SHADER_CACHE_DIR");
    if (base == nullptr) {
        base = std::getenv("MESA_GLSL_CACHE_DIR");
    }
    if (base != nullptr) {
        return *base == '\0' ? std::filesystem::path()
                             : std::filesystem::path(base) / kDriverCacheName;
    }
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg != nullptr) {
        return *xdg == '\0' ? std::filesystem::path()
                            : std::filesystem::path(xdg) / kDriverCacheName;
    }
    std::vector<char> buffer(16384);
    struct passwd account {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &account, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr || account.pw_dir == nullptr || *account.pw_dir == '\0') {
        return {};
    }
    return std::filesystem::path(account.pw_dir) / ".cache" / kDriverCacheName;
}

// Gives the driver's index file (which the driver maps and writes through the mapping) every one
// of its blocks, keeping what it holds. Returns false when it cannot, so that the cache is off.
bool preallocateDriverCacheIndex(const std::filesystem::path& folder) {
    const std::filesystem::path index = folder / "index";
    // Made here (and so removed again when it cannot be allocated), or the driver's own.
    bool made = true;
    FileDescriptor descriptor(
        ::open(index.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!descriptor && errno == EEXIST) {
        made = false;
        descriptor = FileDescriptor(::open(index.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
    }
    struct stat status {};
    if (!descriptor || ::fstat(descriptor.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return false;
    }
    const auto size = static_cast<off_t>(kDriverCacheIndexBytes);
    bool allocated = false;
    try {
        detail::throwIfFaultInjected(FileOperationStep::write, index);
        // The driver sets a longer index to its size with ftruncate, so it is cut the same way.
        // posix_fallocate then allocates the holes and extends the file with zeros (an empty
        // index) without changing the bytes already written.
        allocated = (status.st_size <= size || ::ftruncate(descriptor.get(), size) == 0) &&
                    ::posix_fallocate(descriptor.get(), 0, size) == 0;
    } catch (const FileOperationFailure&) {
        allocated = false;
    }
    if (!allocated && made) {
        ::unlink(index.c_str());
    }
    return allocated;
}

}  // namespace

void settleGraphicsDriverCache(std::uintmax_t minimumFreeBytes) {
    if (driverCacheTurnedOff()) {
        return;
    }
    const std::filesystem::path folder = driverCacheFolder();
    if (folder.empty()) {
        return;
    }
    // Only the multi-file layout maps a file; the single-file and database layouts write theirs.
    const bool mapsIndex = !driverFlag("MESA_DISK_CACHE_SINGLE_FILE", false) &&
                           !driverFlag("MESA_DISK_CACHE_DATABASE", false);
    bool usable = false;
    try {
        std::filesystem::create_directories(folder);
        // Making the index is the write check; the other layouts fail a write without harm.
        usable = hasFreeBytes(folder, minimumFreeBytes) &&
                 (!mapsIndex || (!copiesOnWrite(folder) && preallocateDriverCacheIndex(folder)));
    } catch (const std::exception&) {
        usable = false;
    }
    if (!usable) {
        turnDriverCacheOff();
    }
}

void settleCachesDirectory(std::uintmax_t minimumFreeBytes) {
    const std::filesystem::path caches = cachesDirectory();
    bool writable = false;
    try {
        preparePrivateDirectory(caches);
        writable = directoryTakesWrites(caches);
    } catch (const std::exception&) {
        writable = false;
    }
    if (!writable || !hasFreeBytes(caches, minimumFreeBytes)) {
        turnDriverCacheOff();
    }
    if (!writable && !containerRootOverride()) {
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
    // The driver's folder may be elsewhere (its own variable, another disk) than the caches.
    settleGraphicsDriverCache(minimumFreeBytes);
}

}  // namespace mirel::support
