/*
 * Measures the project packages and preview caches on disk and empties the caches. Both public
 * calls take the mutex, check the configured folders, collect the cache roots and then walk them
 * through open directory descriptors, comparing device and inode so that a folder exchanged on the
 * way is noticed. The helpers throw `StorageFault` or a cancellation, and the public calls
 * translate these into `LocalStorageFailure`. An entry budget is passed by reference through the
 * recursion and bounds the whole walk, not one folder.
 */
#include "Mirel/Settings/Storage/FileLocalStorageAdapter.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <memory>

#include "Mirel/Settings/Library/ProjectLibraryLocationRecords.h"
#include "Mirel/Support/OperationCancelled.h"

namespace mirel::settings {

namespace {

namespace fs = std::filesystem;

// The budget covers the entries of all roots of one walk together. The depth limit also bounds
// open descriptors, since every level of a removal keeps its folder and its directory stream open.
// The last two limits differ: one counts everything found in the libraries folder, the other only
// the thumbnail folders accepted from it.
constexpr std::int64_t kEntryBudget = 2'000'000;
constexpr int kMaximumRemovalDepth = 128;
constexpr int kMaximumLibraryEntries = 2048;
constexpr std::size_t kMaximumLibraryFolders = 1024;

// The internal failure kinds; all of them become the feature's failures at the boundary.
struct StorageFault {
    enum class Kind { tooLarge, readNoPermission, writeNoPermission, invalidName, corrupt, system };
    Kind kind;
    int error = 0;
};

[[noreturn]] void fault(StorageFault::Kind kind, int error = 0) {
    throw StorageFault{kind, error};
}
[[noreturn]] void systemFault() {
    // Reads `errno`, so it has to follow the failed call directly. An `errno` of 0 becomes EIO, so
    // that a system fault never carries the code for success.
    fault(StorageFault::Kind::system, errno == 0 ? EIO : errno);
}

// Sums go through here because signed overflow is undefined in C++; a total beyond 64 bits becomes
// a tooLarge fault.
std::int64_t add(std::int64_t lhs, std::int64_t rhs) {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(lhs, rhs, &sum)) {
        fault(StorageFault::Kind::tooLarge);
    }
    return sum;
}

// Owns one file descriptor and closes it at the end of its life. Copying is deleted because two
// owners would close the same number twice, so owners are handed around in a `unique_ptr`.
struct Descriptor {
    int value = -1;
    explicit Descriptor(int value) : value(value) {}
    ~Descriptor() {
        if (value >= 0) {
            ::close(value);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
};

struct OpenDirectory {
    std::unique_ptr<Descriptor> descriptor;
    struct stat status {};
};

// O_NOFOLLOW refuses a symbolic link as the last path component, O_DIRECTORY anything that is no
// directory, and O_CLOEXEC keeps the descriptor out of programs started meanwhile.
constexpr int kDirectoryFlags = O_RDONLY | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC;

// Empty only when the path does not exist at the first look. A link or file in its place is a
// fault, and so is a folder that vanishes between `lstat` and `open`.
std::optional<OpenDirectory> openDirectoryIfPresent(const fs::path& path) {
    struct stat before {};
    if (::lstat(path.c_str(), &before) != 0) {
        if (errno == ENOENT) {
            return std::nullopt;
        }
        systemFault();
    }
    if (!S_ISDIR(before.st_mode)) {
        fault(StorageFault::Kind::readNoPermission);
    }
    const int descriptor = ::open(path.c_str(), kDirectoryFlags);
    if (descriptor < 0) {
        systemFault();
    }
    OpenDirectory directory{std::make_unique<Descriptor>(descriptor), {}};
    // The folder opened must be the one examined before. A different device or inode means the
    // path was exchanged between the two calls.
    if (::fstat(descriptor, &directory.status) != 0 || !S_ISDIR(directory.status.st_mode) ||
        directory.status.st_dev != before.st_dev || directory.status.st_ino != before.st_ino) {
        fault(StorageFault::Kind::readNoPermission);
    }
    return directory;
}

// `metadata` must come from a look at the same `name` in `parent`. Null means there is nothing to
// enter, either because the entry is no directory or because it has vanished since, and callers
// skip it; an exchanged folder is a fault.
std::unique_ptr<Descriptor> openChildDirectory(const char* name, const struct stat& metadata,
                                               int parent) {
    if (!S_ISDIR(metadata.st_mode)) {
        return nullptr;
    }
    const int descriptor = ::openat(parent, name, kDirectoryFlags);
    if (descriptor < 0) {
        if (errno == ENOENT) {
            return nullptr;
        }
        systemFault();
    }
    auto owned = std::make_unique<Descriptor>(descriptor);
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISDIR(status.st_mode) ||
        status.st_dev != metadata.st_dev || status.st_ino != metadata.st_ino) {
        fault(StorageFault::Kind::readNoPermission);
    }
    return owned;
}

template <typename Body>
void forEachEntry(int descriptor, Body&& body) {
    // `closedir` also closes the descriptor its stream was made from, so the stream gets a
    // duplicate and the caller's descriptor stays usable. The duplicate shares the read position,
    // hence the rewind before reading.
    const int duplicate = ::dup(descriptor);
    if (duplicate < 0) {
        systemFault();
    }
    DIR* stream = ::fdopendir(duplicate);
    if (stream == nullptr) {
        ::close(duplicate);
        systemFault();
    }
    // Closes the stream on every way out, including a fault or cancellation thrown by `body`.
    struct Closer {
        DIR* stream;
        ~Closer() { ::closedir(stream); }
    } closer{stream};
    ::rewinddir(stream);
    for (;;) {
        // `readdir` returns null both at the end and on an error, and only `errno` tells them
        // apart, so it is cleared before each call.
        errno = 0;
        const dirent* entry = ::readdir(stream);
        if (entry == nullptr) {
            if (errno != 0) {
                systemFault();
            }
            return;
        }
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        struct stat status {};
        // Describes a symbolic link itself, not its target, so links never look like files or
        // folders to `body`. An entry deleted since it was listed is skipped.
        if (::fstatat(descriptor, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) {
                continue;
            }
            systemFault();
        }
        body(entry->d_name, status);
    }
}

// Counts the space taken on disk, not the file length: 8 blocks of 512 bytes give 4096, and a
// sparse file counts less than its length. The limit keeps the product in range, as 2^54 blocks
// would be 2^63 bytes, one more than the signed type holds.
std::int64_t allocatedBytes(const struct stat& status) {
    if (status.st_blocks < 0) {
        fault(StorageFault::Kind::corrupt);
    }
    if (static_cast<std::uint64_t>(status.st_blocks) >= (std::uint64_t{1} << 54)) {
        fault(StorageFault::Kind::tooLarge);
    }
    return static_cast<std::int64_t>(status.st_blocks) * 512;
}

// Called before an entry is handled. A budget of 1 admits one more entry and leaves 0, at which
// the next entry faults.
void takeBudget(std::int64_t& budget) {
    if (budget <= 0) {
        fault(StorageFault::Kind::tooLarge);
    }
    --budget;
}

struct ScanResult {
    std::int64_t bytes = 0;
    std::int64_t fileCount = 0;
    std::int64_t countedFileCount = 0;
};

// Adds up regular files below the open folder; links and special files use budget but add nothing.
// A null `stop` makes the scan impossible to cancel. `countedName` applies to direct children
// only, since deeper calls get null, while `counts` passes down a whole subtree. With "Assets", a
// package holding project.json, Assets/a.png and Assets/x/b.png gives 3 files, 2 of them counted.
ScanResult scanDirectory(int descriptor, dev_t device, std::int64_t& budget,
                         const std::stop_token* stop, bool counts, const char* countedName) {
    ScanResult result;
    forEachEntry(descriptor, [&](const char* name, const struct stat& status) {
        if (stop != nullptr) {
            support::throwIfCancelled(*stop);
        }
        takeBudget(budget);
        // An entry on another device, such as a mounted volume, fails the whole scan instead of
        // being left out of the total.
        if (status.st_dev != device) {
            fault(StorageFault::Kind::readNoPermission);
        }
        if (S_ISREG(status.st_mode)) {
            result.bytes = add(result.bytes, allocatedBytes(status));
            result.fileCount = add(result.fileCount, 1);
            if (counts) {
                result.countedFileCount = add(result.countedFileCount, 1);
            }
        } else if (S_ISDIR(status.st_mode)) {
            const auto child = openChildDirectory(name, status, descriptor);
            if (!child) {
                return;
            }
            const bool childCounts =
                counts || (countedName != nullptr && std::string_view(name) == countedName);
            const ScanResult nested =
                scanDirectory(child->value, device, budget, stop, childCounts, nullptr);
            result.bytes = add(result.bytes, nested.bytes);
            result.fileCount = add(result.fileCount, nested.fileCount);
            result.countedFileCount = add(result.countedFileCount, nested.countedFileCount);
        }
    });
    return result;
}

struct RemovalOutcome {
    std::int64_t removedBytes = 0;
    bool removedAnything = false;
};

// Empties the open folder but leaves the folder itself to the caller, so the cache roots survive a
// clearing. Children go first because a directory can only be removed once it is empty.
// `deletionBegan` is shared by all levels and roots and is never set back.
RemovalOutcome removeContents(int descriptor, dev_t device, int depth, std::int64_t& budget,
                              bool& deletionBegan, const std::stop_token& stop) {
    RemovalOutcome outcome;
    forEachEntry(descriptor, [&](const char* name, const struct stat& status) {
        // The root has depth 0. Entries in a folder at depth 127 still pass, while the first entry
        // in a folder at depth 128 faults.
        if (depth + 1 > kMaximumRemovalDepth) {
            fault(StorageFault::Kind::tooLarge);
        }
        takeBudget(budget);
        if (status.st_dev != device) {
            fault(StorageFault::Kind::writeNoPermission);
        }
        // Cancellation is honoured only up to the first entry; after that the removal runs to its
        // end or to a fault. The flag is set before the removal is tried, so a failure on the very
        // first entry already counts as a possible change.
        if (!deletionBegan) {
            support::throwIfCancelled(stop);
            deletionBegan = true;
        }
        std::int64_t bytes = 0;
        int flags = 0;
        if (S_ISDIR(status.st_mode)) {
            const auto child = openChildDirectory(name, status, descriptor);
            if (!child) {
                return;
            }
            const RemovalOutcome nested =
                removeContents(child->value, device, depth + 1, budget, deletionBegan, stop);
            outcome.removedBytes = add(outcome.removedBytes, nested.removedBytes);
            outcome.removedAnything = outcome.removedAnything || nested.removedAnything;
            flags = AT_REMOVEDIR;
        } else if (S_ISREG(status.st_mode)) {
            bytes = allocatedBytes(status);
        }
        // Links and special files arrive here with 0 bytes and are removed themselves, not their
        // targets.
        if (::unlinkat(descriptor, name, flags) == 0) {
            outcome.removedBytes = add(outcome.removedBytes, bytes);
            outcome.removedAnything = true;
        } else if (errno == ENOENT ||
                   (flags == AT_REMOVEDIR && (errno == ENOTEMPTY || errno == EEXIST))) {
            return;
        } else {
            systemFault();
        }
    });
    return outcome;
}

// Follows the links in the part of the path that exists and keeps the missing rest, so folders
// that have not been created yet can be compared as well.
fs::path resolved(const fs::path& path) {
    std::error_code error;
    return standardizedDirectory(fs::weakly_canonical(path, error));
}

// The root directory counts as a part: /home/u has three, namely "/", "home" and "u". Empty parts,
// as left by a trailing slash, are not counted.
std::size_t componentCount(const fs::path& path) {
    std::size_t count = 0;
    for (const auto& part : path) {
        if (!part.empty()) {
            ++count;
        }
    }
    return count;
}

// Compares whole components, so /a/bc does not lie within /a/b. Equal paths count as lying within
// each other.
bool liesWithin(const fs::path& inner, const fs::path& outer) {
    auto innerPart = inner.begin();
    for (auto outerPart = outer.begin(); outerPart != outer.end(); ++outerPart, ++innerPart) {
        if (outerPart->empty()) {
            continue;
        }
        if (innerPart == inner.end() || *innerPart != *outerPart) {
            return false;
        }
    }
    return true;
}

}  // namespace

FileLocalStorageAdapter::FileLocalStorageAdapter(
    const fs::path& projectsRoot, const fs::path& cachesRoot,
    const std::optional<fs::path>& additionalThumbnailsRoot, bool allowsUnsafeTestingCacheRoot,
    PreviewCacheInvalidator invalidator)
    : projectsRoot_(standardizedDirectory(projectsRoot)),
      cachesRoot_(standardizedDirectory(cachesRoot)),
      allowsUnsafeTestingCacheRoot_(allowsUnsafeTestingCacheRoot),
      invalidator_(std::move(invalidator)) {
    // The order is part of the contract with `validateRootPlan`, which applies the rule for
    // standard folders to the first four positions and another one to what follows.
    std::vector<fs::path> candidates;
    for (const char* name :
         {"ProjectThumbnails", "AgentPreviews", "DashboardMotionPreviews", "Previews"}) {
        candidates.push_back(standardizedDirectory(cachesRoot_ / name));
    }
    if (additionalThumbnailsRoot) {
        candidates.push_back(standardizedDirectory(*additionalThumbnailsRoot));
    }
    std::vector<fs::path> seen;
    for (const fs::path& candidate : candidates) {
        // Two names leading to one real folder are kept once, under the first name. The path is
        // stored as configured, not resolved, so that later checks can still look at its shape.
        const fs::path real = resolved(candidate);
        if (std::find(seen.begin(), seen.end(), real) == seen.end()) {
            seen.push_back(real);
            previewCacheRoots_.push_back(candidate);
        }
    }
}

// Runs at the start of each scan and clearing, not once at construction, because links on disk can
// change in between. Any violation faults before a cache root is opened.
void FileLocalStorageAdapter::validateRootPlan() const {
    const fs::path projects = resolved(projectsRoot_);
    const fs::path caches = resolved(cachesRoot_);
    const auto invalid = [] { fault(StorageFault::Kind::invalidName); };
    // Caches and projects may not contain one another in either direction, as clearing a cache
    // could otherwise reach projects. Fewer than three parts, as in "/" or "/home", is too close
    // to the top of the file system to be accepted.
    if (componentCount(cachesRoot_) < 3 || caches == projects || liesWithin(caches, projects) ||
        liesWithin(projects, caches)) {
        invalid();
    }
    const fs::path libraries = standardizedDirectory(cachesRoot_ / "ProjectLibraries");
    for (std::size_t index = 0; index < previewCacheRoots_.size(); ++index) {
        const fs::path& root = previewCacheRoots_[index];
        const fs::path real = resolved(root);
        if (componentCount(root) < 3 || real == caches || liesWithin(real, projects) ||
            liesWithin(projects, real)) {
            invalid();
        }
        // The configured path must be a direct child of the caches folder, and its resolved form
        // must stay inside, so a "Previews" that links elsewhere is refused.
        if (index < 4) {
            if (root.parent_path() != cachesRoot_ || !liesWithin(real, caches)) {
                invalid();
            }
        } else if (!allowsUnsafeTestingCacheRoot_) {
            // The additional root must have the form <caches>/ProjectLibraries/<library
            // ID>/ProjectThumbnails. The testing flag lifts only this rule; the separation from
            // projects and the overlap check still apply.
            if (root.filename() != "ProjectThumbnails" ||
                root.parent_path().parent_path() != libraries ||
                !ProjectLibraryLocationContract::validateLibraryID(
                    root.parent_path().filename().string()) ||
                !liesWithin(real, caches)) {
                invalid();
            }
        }
        // Nested roots would have their files counted twice, so no root may contain another.
        for (std::size_t later = index + 1; later < previewCacheRoots_.size(); ++later) {
            const fs::path other = resolved(previewCacheRoots_[later]);
            if (liesWithin(real, other) || liesWithin(other, real)) {
                invalid();
            }
        }
    }
    std::error_code error;
    if (fs::exists(cachesRoot_, error)) {
        if (!openDirectoryIfPresent(cachesRoot_)) {
            fault(StorageFault::Kind::readNoPermission);
        }
    }
}

// Finds the thumbnail folders of all libraries, not just the active one. A missing
// ProjectLibraries folder gives an empty list. The folder itself must belong to the effective
// user, or the call faults, whereas unsuitable entries inside it are merely skipped.
std::vector<fs::path> FileLocalStorageAdapter::discoverLibraryThumbnailRoots() const {
    std::vector<fs::path> found;
    const fs::path libraries = standardizedDirectory(cachesRoot_ / "ProjectLibraries");
    const std::optional<OpenDirectory> root = openDirectoryIfPresent(libraries);
    if (!root) {
        return found;
    }
    if (root->status.st_uid != ::geteuid()) {
        fault(StorageFault::Kind::readNoPermission);
    }
    int seen = 0;
    forEachEntry(root->descriptor->value, [&](const char* name, const struct stat& status) {
        // Counts unrelated names too, since each of them costs a look at the disk.
        if (++seen > kMaximumLibraryEntries) {
            fault(StorageFault::Kind::tooLarge);
        }
        if (!ProjectLibraryLocationContract::validateLibraryID(name) || !S_ISDIR(status.st_mode) ||
            status.st_dev != root->status.st_dev || status.st_uid != ::geteuid()) {
            return;
        }
        const auto library = openChildDirectory(name, status, root->descriptor->value);
        if (!library) {
            return;
        }
        struct stat thumbnails {};
        if (::fstatat(library->value, "ProjectThumbnails", &thumbnails, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) {
                return;
            }
            systemFault();
        }
        if (!S_ISDIR(thumbnails.st_mode) || thumbnails.st_dev != root->status.st_dev ||
            thumbnails.st_uid != ::geteuid()) {
            return;
        }
        // Opened only to confirm that it is still the folder just examined; the descriptor is
        // closed again at once.
        if (!openChildDirectory("ProjectThumbnails", thumbnails, library->value)) {
            return;
        }
        const fs::path folder = standardizedDirectory(libraries / name / "ProjectThumbnails");
        // The folder must resolve to itself, so a link in its path fails the call instead of
        // leading the walk elsewhere.
        if (folder.parent_path().parent_path() != libraries || resolved(folder) != folder) {
            fault(StorageFault::Kind::invalidName);
        }
        if (found.size() >= kMaximumLibraryFolders) {
            fault(StorageFault::Kind::tooLarge);
        }
        found.push_back(folder);
    });
    return found;
}

std::vector<fs::path> FileLocalStorageAdapter::resolvedPreviewCacheRoots() const {
    validateRootPlan();
    std::vector<fs::path> all = previewCacheRoots_;
    for (fs::path& discovered : discoverLibraryThumbnailRoots()) {
        all.push_back(std::move(discovered));
    }
    // The active library's folder can be both configured and discovered. Without this second pass
    // its bytes would be added twice.
    std::vector<fs::path> roots;
    std::vector<fs::path> seen;
    for (const fs::path& root : all) {
        const fs::path real = resolved(root);
        if (std::find(seen.begin(), seen.end(), real) == seen.end()) {
            seen.push_back(real);
            roots.push_back(root);
        }
    }
    return roots;
}

LoadLocalStorageSummaryResult FileLocalStorageAdapter::loadLocalStorageSummary(
    std::stop_token stop) {
    const std::lock_guard guard(mutex_);
    try {
        // Checked after the lock is held, so a request cancelled while it waited ends without
        // reading the disk.
        support::throwIfCancelled(stop);
        const std::vector<fs::path> roots = resolvedPreviewCacheRoots();
        // One budget for the projects and all cache roots together.
        std::int64_t budget = kEntryBudget;
        LoadLocalStorageSummaryResult summary;
        if (const auto projects = openDirectoryIfPresent(projectsRoot_)) {
            const int root = projects->descriptor->value;
            forEachEntry(root, [&](const char* name, const struct stat& status) {
                support::throwIfCancelled(stop);
                takeBudget(budget);
                // The extension is compared in lower case, so Demo.MIREL is a package too. A
                // folder named just ".mirel" has no extension for `path` and is passed over.
                std::string lower = fs::path(name).extension().string();
                std::transform(lower.begin(), lower.end(), lower.begin(),
                               [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
                if (lower != ".mirel" || !S_ISDIR(status.st_mode) ||
                    status.st_dev != projects->status.st_dev) {
                    return;
                }
                const auto package = openChildDirectory(name, status, root);
                if (!package) {
                    return;
                }
                struct stat document {};
                // Only a folder with a regular project.json counts as a project. Others add
                // neither to the count nor to the bytes.
                if (::fstatat(package->value, "project.json", &document, AT_SYMLINK_NOFOLLOW) !=
                    0) {
                    if (errno == ENOENT) {
                        return;
                    }
                    systemFault();
                }
                if (!S_ISREG(document.st_mode) || document.st_dev != projects->status.st_dev) {
                    return;
                }
                const ScanResult scan = scanDirectory(package->value, projects->status.st_dev,
                                                      budget, &stop, false, "Assets");
                summary.projectsBytes = add(summary.projectsBytes, scan.bytes);
                summary.projectCount = add(summary.projectCount, 1);
                summary.sourceAssetCount = add(summary.sourceAssetCount, scan.countedFileCount);
            });
        }
        for (const fs::path& rootPath : roots) {
            support::throwIfCancelled(stop);
            const auto root = openDirectoryIfPresent(rootPath);
            if (!root) {
                continue;
            }
            const ScanResult scan = scanDirectory(root->descriptor->value, root->status.st_dev,
                                                  budget, &stop, false, nullptr);
            summary.previewCacheBytes = add(summary.previewCacheBytes, scan.bytes);
        }
        // `statvfs` needs an existing path, so a projects folder not yet created is replaced by
        // its nearest existing parent: /home/u/Projects becomes /home/u. The root is its own
        // parent, which ends the loop.
        fs::path volume = projectsRoot_;
        std::error_code error;
        while (!fs::exists(volume, error) && volume.parent_path() != volume) {
            volume = volume.parent_path();
        }
        struct statvfs info {};
        if (::statvfs(volume.c_str(), &info) != 0) {
            systemFault();
        }
        const auto total =
            static_cast<std::int64_t>(info.f_blocks) * static_cast<std::int64_t>(info.f_frsize);
        // `f_bavail` leaves out blocks reserved for privileged users, so this is the space an
        // ordinary process can fill. It is kept between 0 and the capacity.
        const auto available =
            static_cast<std::int64_t>(info.f_bavail) * static_cast<std::int64_t>(info.f_frsize);
        summary.diskCapacityBytes = std::max<std::int64_t>(total, 0);
        summary.availableDiskBytes =
            std::min(std::max<std::int64_t>(available, 0), summary.diskCapacityBytes);
        support::throwIfCancelled(stop);
        summary.scannedAt = std::chrono::system_clock::now();
        return summary;
    } catch (const support::OperationCancelled&) {
        throw LocalStorageFailure::scanCancelled();
    } catch (const LocalStorageFailure&) {
        throw;
    } catch (...) {
        // Takes in `StorageFault` and everything else, so callers see only `LocalStorageFailure`
        // from a scan.
        throw LocalStorageFailure::scanUnavailable();
    }
}

ClearPreviewCacheResult FileLocalStorageAdapter::clearPreviewCache(const std::string& requestID,
                                                                   std::stop_token stop) {
    const std::lock_guard guard(mutex_);
    // Declared outside the `try` because the handlers use it to tell a failure with intact caches
    // from one after deletion may have started.
    bool deletionBegan = false;
    LocalStorageContract::validateRequestID(requestID);
    try {
        support::throwIfCancelled(stop);
        const std::vector<fs::path> roots = resolvedPreviewCacheRoots();
        // Looks at the owner of every root before anything is deleted, so a foreign folder at the
        // end of the list does not leave the earlier ones emptied. The check is repeated at
        // removal, as a folder can be replaced in between.
        for (const fs::path& path : roots) {
            if (const auto root = openDirectoryIfPresent(path);
                root && root->status.st_uid != ::geteuid()) {
                fault(StorageFault::Kind::writeNoPermission);
            }
        }
        support::throwIfCancelled(stop);
        ClearPreviewCacheResult result;
        result.requestID = requestID;
        std::int64_t budget = kEntryBudget;
        for (const fs::path& path : roots) {
            const auto root = openDirectoryIfPresent(path);
            if (!root) {
                continue;
            }
            if (root->status.st_uid != ::geteuid()) {
                fault(StorageFault::Kind::writeNoPermission);
            }
            const RemovalOutcome outcome = removeContents(
                root->descriptor->value, root->status.st_dev, 0, budget, deletionBegan, stop);
            result.removedBytes = add(result.removedBytes, outcome.removedBytes);
            result.changed = result.changed || outcome.removedAnything;
        }
        // With all roots empty or missing, `removeContents` never gets to check for cancellation,
        // so a stop request is honoured here.
        if (!deletionBegan && stop.stop_requested()) {
            throw support::OperationCancelled();
        }
        // From here on a failure is reported as a possible change even if no file was removed,
        // since the previews in memory may already be dropped. The invalidator runs on the calling
        // thread with `mutex_` still held.
        deletionBegan = true;
        if (invalidator_) {
            invalidator_();
        }
        // Measures what is really left, which need not be 0 when previews were written meanwhile.
        // It has a budget of its own, as the removal has used part of the first, and cannot be
        // cancelled because the deletion is already done.
        std::int64_t remainingBudget = kEntryBudget;
        for (const fs::path& path : roots) {
            const auto root = openDirectoryIfPresent(path);
            if (!root) {
                continue;
            }
            const ScanResult scan = scanDirectory(root->descriptor->value, root->status.st_dev,
                                                  remainingBudget, nullptr, false, nullptr);
            result.remainingBytes = add(result.remainingBytes, scan.bytes);
        }
        return result;
    } catch (const support::OperationCancelled&) {
        if (!deletionBegan) {
            throw LocalStorageFailure::clearingCancelled();
        }
        throw LocalStorageFailure::clearingUnavailable(false);
    } catch (const LocalStorageFailure&) {
        throw;
    } catch (...) {
        // The argument is true only when the failure came before the first deletion; the model
        // then keeps its figures without another scan.
        throw LocalStorageFailure::clearingUnavailable(!deletionBegan);
    }
}

}  // namespace mirel::settings
