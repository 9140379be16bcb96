/*
 * Keeps the asset records that undo history still needs, per package and lease, both in memory and
 * on disk where other processes can see them. Each lease has a lock file, held with flock as long
 * as the lease lives, and a JSON manifest with its records. acquire takes the lock before it
 * writes the manifest, update rewrites the manifest, and release drops both. activeRecords unites
 * the leases in memory with manifests whose lock is still held elsewhere, and deletes what ended
 * processes left. lock_ guards only the in-memory map and is not held during file work.
 */
#include "Mirel/Repository/History/HistoryAssetRetentionStore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <vector>

#include "Mirel/Repository/Library/ProjectLibraryLayout.h"
#include "Mirel/Scene/Audio/SceneAudioAssetValidator.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetValidator.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"
#include "Mirel/Support/AtomicFile.h"
#include "Mirel/Support/FileOperationFailure.h"
#include "Mirel/Support/FileOperationFaults.h"
#include "Mirel/Support/SafeFileRead.h"
#include "Mirel/Support/UUID.h"

namespace mirel::repository {

namespace fs = std::filesystem;
using scene::ProjectHistoryAssetManifest;
using scene::ProjectHistoryAssetRecords;
using support::FileOperationFailure;
using support::FileOperationStep;

namespace {

// A lease's two files share the lease identifier as their stem and differ only in these
// extensions, so either name can be derived from the other.
constexpr std::string_view kLockExtension = ".lock";
constexpr std::string_view kManifestExtension = ".json";

// The platform's error kinds of this store, none of them a permission error.
constexpr int kCorruptFile = EBADMSG;
// Stands in for the real errno when a lease's lock file cannot be opened or locked; the system's
// text for the real error is kept in the failure's detail.
constexpr int kUnknownFileError = EIO;
constexpr int kFileTooLarge = EFBIG;

// Used for whatever is on disk but does not have the form this store writes: a wrong file type, a
// wrong name or a manifest of another project.
FileOperationFailure corruptFile(const fs::path& path, std::string detail) {
    return FileOperationFailure(FileOperationStep::inspect, path, kCorruptFile, std::move(detail));
}

std::string systemText(int errorNumber) {
    return std::strerror(errorNumber);
}

// Upper-case digits are refused so that one lease has exactly one spelling. Identifiers are
// compared as strings and used as file names, where two spellings would count as two leases.
bool isCanonicalLowercaseUUID(std::string_view text) {
    return support::isCanonicalUUID(text) &&
           std::none_of(text.begin(), text.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

constexpr std::size_t kUUIDLength = 36;

// ".<lease>.json.<uuid>.tmp": the temporary name of a manifest's atomic write.
bool isManifestTemporaryName(std::string_view name) {
    const std::string_view middle = ".json.";
    const std::string_view suffix = ".tmp";
    // The parts add up to 1 + 36 + 6 + 36 + 4 = 83 characters. The length is compared first, so
    // the index and the substr offsets that follow are within the name.
    if (name.size() != 1 + kUUIDLength + middle.size() + kUUIDLength + suffix.size() ||
        name[0] != '.' || name.substr(1 + kUUIDLength, middle.size()) != middle ||
        !name.ends_with(suffix)) {
        return false;
    }
    return isCanonicalLowercaseUUID(std::string(name.substr(1, kUUIDLength))) &&
           isCanonicalLowercaseUUID(
               std::string(name.substr(1 + kUUIDLength + middle.size(), kUUIDLength)));
}

// For clean-up where a file that is already gone, perhaps removed by another process's scan, is as
// good as one removed here.
void removeRecordFileIgnoringErrors(const fs::path& path) {
    ::unlink(path.c_str());
}

// Whether a live process holds the lease whose lock file is `lockFile`. A lease whose lock file is
// gone, or whose lock can be taken (its process has ended), is over: `ended` runs, told whether the
// lease's lock is taken meanwhile (it is released after). A lock file that cannot be opened or
// locked for another reason is a failure when `strict`, and a held lease otherwise.
template <typename Ended>
bool leaseHeld(const fs::path& lockFile, bool strict, Ended ended) {
    // Opened without O_CREAT, so asking about a lease never creates its lock file. O_NOFOLLOW
    // makes the open fail on a symbolic link.
    const int descriptor = ::open(lockFile.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) {
        const int openError = errno;
        if (openError == ENOENT) {
            // Without a lock file there is nothing to lock, so `ended` is told false and has no
            // lock file to delete.
            ended(false);
            return false;
        }
        // Treating the unknown case as held means the lenient caller leaves the file alone, at
        // worst keeping a leftover until a later scan.
        if (!strict) {
            return true;
        }
        throw FileOperationFailure(FileOperationStep::open, lockFile, kUnknownFileError,
                                   "history retention lock (" + systemText(openError) + ")");
    }
    // flock belongs to the open file description, not to the process. This attempt therefore also
    // fails against a lease held through another descriptor of this same process, and LOCK_NB
    // makes it return at once.
    if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0) {
        // Runs while the lock is still ours, so no other scan can take the same lease for ended
        // and work on its files at the same moment.
        ended(true);
        ::flock(descriptor, LOCK_UN);
        ::close(descriptor);
        return false;
    }
    // Saved before close, which may overwrite errno. EWOULDBLOCK is the ordinary answer for a live
    // lease; other errors leave the question open and fail only when strict.
    const int lockError = errno;
    ::close(descriptor);
    if (strict && lockError != EWOULDBLOCK) {
        throw FileOperationFailure(FileOperationStep::lock, lockFile, kUnknownFileError,
                                   "history retention lock (" + systemText(lockError) + ")");
    }
    return true;
}

// Adds the records that are not yet in the union (records are compared whole).
void addRecords(ProjectHistoryAssetRecords& into, const ProjectHistoryAssetRecords& records) {
    for (const auto& record : records.background) {
        if (std::find(into.background.begin(), into.background.end(), record) ==
            into.background.end()) {
            into.background.push_back(record);
        }
    }
    for (const auto& record : records.audio) {
        if (std::find(into.audio.begin(), into.audio.end(), record) == into.audio.end()) {
            into.audio.push_back(record);
        }
    }
}

// Map key of a package. Paths that standardize to the same string find the same leases, so lookups
// must go through here and not use the caller's spelling.
std::string packageKey(const fs::path& package) {
    return ProjectLibraryLayout::standardized(package).string();
}

}  // namespace

// Closing the descriptors lets go of the locks but leaves the files. Another process's next scan
// of the package then finds these leases ended and removes their manifests and lock files.
HistoryAssetRetentionStore::~HistoryAssetRetentionStore() {
    for (auto& [key, entry] : entries_) {
        if (entry.descriptor >= 0) {
            ::close(entry.descriptor);
        }
    }
}

// One store for the process: a lease taken through one user of it is visible to the others.
HistoryAssetRetentionStore& HistoryAssetRetentionStore::shared() {
    static HistoryAssetRetentionStore store;
    return store;
}

std::string HistoryAssetRetentionStore::leaseID(const SceneHistoryAssetRetentionLease& lease) {
    // The identifier becomes part of file names, so its form is checked before any path is built
    // from it. Text with a slash, for instance, could name a file outside the retention folder.
    if (!isCanonicalLowercaseUUID(lease.leaseID)) {
        throw corruptFile(fs::path(lease.leaseID), "history retention lease identifier");
    }
    return lease.leaseID;
}

fs::path HistoryAssetRetentionStore::retentionDirectory(const fs::path& package) {
    const fs::path folder = ProjectLibraryLayout::standardized(package) / kFolderName;
    struct stat status {};
    // lstat does not follow links, so a symbolic link in the folder's place fails the directory
    // test below even if it points to a directory.
    if (::lstat(folder.c_str(), &status) != 0) {
        if (errno != ENOENT) {
            throw FileOperationFailure(FileOperationStep::inspect, folder, errno);
        }
        // A non-zero value from the fault injector is handled as the errno of a failed mkdir, so
        // this path can be exercised without a real disk error.
        if (const int injected =
                support::FileOperationFaultInjector::consult(FileOperationStep::createDirectory)) {
            throw FileOperationFailure(FileOperationStep::createDirectory, folder, injected);
        }
        // EEXIST is accepted because another process may have made the folder since lstat. The
        // requested mode is subject to the umask: with 0177, 0700 becomes 0600, a folder its owner
        // cannot enter until the chmod below.
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
            throw FileOperationFailure(FileOperationStep::createDirectory, folder, errno);
        }
        // The umask cannot widen the mode, but it can narrow it below what the owner needs.
        ::chmod(folder.c_str(), 0700);
        // Read again because `status` was not filled by the failed lstat, and because what another
        // process created under this name need not be a directory.
        if (::lstat(folder.c_str(), &status) != 0) {
            throw FileOperationFailure(FileOperationStep::inspect, folder, errno);
        }
    }
    if (!S_ISDIR(status.st_mode)) {
        throw corruptFile(folder, "history retention folder");
    }
    return folder;
}

// Creates the lock file and returns a descriptor that holds its lock. The caller owns the
// descriptor and has to keep it open for the life of the lease, since closing it ends the lock.
int HistoryAssetRetentionStore::lockedDescriptor(const fs::path& lockFile) {
    int descriptor = -1;
    int failure = support::FileOperationFaultInjector::consult(FileOperationStep::open);
    if (failure == 0) {
        // O_EXCL refuses a name that already exists, so a lease never shares a lock file.
        // O_CLOEXEC keeps the lock from living on in a program started by exec.
        descriptor =
            ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (descriptor < 0) {
            failure = errno;
        }
    }
    if (failure == 0) {
        failure = support::FileOperationFaultInjector::consult(FileOperationStep::lock);
        if (failure == 0 && ::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
            failure = errno;
        }
    }
    if (failure != 0) {
        // A descriptor exists only if this call created the file. When open failed, for example
        // with EEXIST, the file is someone else's and is left in place.
        if (descriptor >= 0) {
            ::close(descriptor);
            // Created by this call and never locked: nobody else can own it.
            removeRecordFileIgnoringErrors(lockFile);
        }
        throw FileOperationFailure(FileOperationStep::lock, lockFile, kUnknownFileError,
                                   "history retention lock (" + systemText(failure) + ")");
    }
    return descriptor;
}

void HistoryAssetRetentionStore::writeManifest(const std::string& projectID,
                                               const ProjectHistoryAssetRecords& records,
                                               const fs::path& target) {
    // The manifest replaces the old one as a whole, so a reader sees either the previous records
    // or the new ones. Mode 0600 limits it to the owner.
    ProjectHistoryAssetManifest manifest;
    manifest.projectID = projectID;
    manifest.records = records;
    // The temporary file of the atomic write is ".<name>.<uuid>.tmp": a concurrent scan, which
    // reads only names ending in ".json", never mistakes it for a manifest.
    support::writeFileAtomically(target, scene::LosslessJSONValueCodec::encode(manifest.toJSON()),
                                 0600);
}

// Ends a lease and returns the records it held, so the caller can tell which media may have become
// free. An unknown or already released lease gives empty records and touches no file.
scene::ProjectHistoryAssetRecords HistoryAssetRetentionStore::release(
    const SceneHistoryAssetRetentionLease& lease, const fs::path& package) {
    const Key key{packageKey(package), leaseID(lease)};
    std::optional<Entry> removed;
    {
        std::lock_guard guard(lock_);
        if (auto found = entries_.find(key); found != entries_.end()) {
            // The entry leaves the map under lock_, so of two concurrent releases only one gets
            // the descriptor and closes it.
            removed = std::move(found->second);
            entries_.erase(found);
        }
    }
    if (!removed) {
        return ProjectHistoryAssetRecords::empty();
    }
    ::flock(removed->descriptor, LOCK_UN);
    ::close(removed->descriptor);
    const fs::path folder = fs::path(key.first) / kFolderName;
    // The lock is already free here, so another process's scan may delete these files first; the
    // failed unlinks are then ignored.
    removeRecordFileIgnoringErrors(folder / (key.second + std::string(kManifestExtension)));
    removeRecordFileIgnoringErrors(folder / (key.second + std::string(kLockExtension)));
    return std::move(removed->records);
}

SceneHistoryAssetRetentionLease HistoryAssetRetentionStore::acquire(
    const fs::path& package, const std::string& projectID,
    const ProjectHistoryAssetRecords& records) {
    SceneHistoryAssetRetentionLease lease{projectID, support::makeLowercaseUUIDString()};
    const std::string identifier = leaseID(lease);
    const fs::path folder = retentionDirectory(package);
    const fs::path lockFile = folder / (identifier + std::string(kLockExtension));
    const fs::path manifest = folder / (identifier + std::string(kManifestExtension));
    // The lock must come before the manifest. A scan that met a manifest with no held lock would
    // take the lease for ended and delete it.
    const int descriptor = lockedDescriptor(lockFile);
    try {
        writeManifest(projectID, records, manifest);
    } catch (...) {
        ::close(descriptor);
        removeRecordFileIgnoringErrors(manifest);
        removeRecordFileIgnoringErrors(lockFile);
        throw;
    }
    std::lock_guard guard(lock_);
    entries_[{packageKey(package), identifier}] = Entry{descriptor, records};
    return lease;
}

// Replaces a lease's records and returns the previous ones, or nullopt when this store does not
// hold the lease. If writing the manifest throws, the records in memory stay as they were.
std::optional<ProjectHistoryAssetRecords> HistoryAssetRetentionStore::update(
    const SceneHistoryAssetRetentionLease& lease, const fs::path& package,
    const ProjectHistoryAssetRecords& records) {
    const Key key{packageKey(package), leaseID(lease)};
    ProjectHistoryAssetRecords previous;
    {
        std::lock_guard guard(lock_);
        const auto found = entries_.find(key);
        if (found == entries_.end()) {
            return std::nullopt;
        }
        previous = found->second.records;
    }
    const fs::path folder = retentionDirectory(package);
    writeManifest(lease.projectID, records,
                  folder / (key.second + std::string(kManifestExtension)));
    std::lock_guard guard(lock_);
    // Looked up anew because lock_ was not held during the write: the entry may have been released
    // meanwhile, and the earlier iterator could be dangling.
    if (auto found = entries_.find(key); found != entries_.end()) {
        found->second.records = records;
    }
    return previous;
}

// Unites the records of all live leases on the package. Besides reading, it clears away manifests,
// lock files and temporaries of leases that have ended. A package without a retention folder has
// no leases and gives empty records; the folder is not created.
ProjectHistoryAssetRecords HistoryAssetRetentionStore::activeRecords(const fs::path& package,
                                                                     const std::string& projectID) {
    const std::string packagePath = packageKey(package);
    const fs::path folder = fs::path(packagePath) / kFolderName;
    struct stat folderStatus {};
    if (::lstat(folder.c_str(), &folderStatus) != 0) {
        if (errno == ENOENT) {
            return ProjectHistoryAssetRecords::empty();
        }
        throw FileOperationFailure(FileOperationStep::inspect, folder, errno);
    }
    if (!S_ISDIR(folderStatus.st_mode)) {
        throw corruptFile(folder, "history retention folder");
    }

    ProjectHistoryAssetRecords result;
    std::set<std::string> ownLeases;
    {
        // Own leases are taken from memory and remembered, so their manifests need not be read
        // below. The lock covers just this copy, not the directory scan.
        std::lock_guard guard(lock_);
        for (const auto& [key, entry] : entries_) {
            if (key.first == packagePath) {
                addRecords(result, entry.records);
                ownLeases.insert(key.second);
            }
        }
    }

    std::vector<fs::path> manifests;
    std::vector<fs::path> temporaries;
    {
        std::error_code error;
        fs::directory_iterator listing(folder, error);
        if (error) {
            throw FileOperationFailure(FileOperationStep::read, folder, error.value());
        }
        // When increment fails, the iterator becomes the end iterator and the loop stops as if
        // finished. Only the check of `error` afterwards tells a broken listing from a complete
        // one.
        for (; listing != fs::directory_iterator(); listing.increment(error)) {
            // Names are gathered first and handled after the listing, so files are not deleted
            // from the folder while it is being iterated. A temporary's extension is ".tmp", so it
            // goes to the second branch; lock files match neither.
            if (listing->path().extension() == kManifestExtension) {
                manifests.push_back(listing->path());
            } else if (isManifestTemporaryName(listing->path().filename().string())) {
                temporaries.push_back(listing->path());
            }
        }
        if (error) {
            throw FileOperationFailure(FileOperationStep::read, folder, error.value());
        }
    }
    // Directory order is unspecified. Sorting makes the order of the united records, and which bad
    // manifest is reported first, repeatable.
    std::sort(manifests.begin(), manifests.end());

    for (const fs::path& manifest : manifests) {
        struct stat status {};
        if (::lstat(manifest.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
            throw corruptFile(manifest, "history retention manifest");
        }
        const std::string identifier = manifest.stem().string();
        if (!isCanonicalLowercaseUUID(identifier)) {
            throw corruptFile(manifest, "history retention manifest name");
        }
        // A lease this process took after the copy above is not in ownLeases. It still counts: its
        // lock shows as held below and its manifest is read like a foreign one.
        if (ownLeases.count(identifier) != 0) {
            continue;
        }
        const fs::path lockFile = folder / (identifier + std::string(kLockExtension));
        // Nobody holds the lease any more: its process has ended.
        if (!leaseHeld(lockFile, true, [&](bool locked) {
                // The manifest goes first, while the lock is held. If the process dies in between,
                // only a lock file with no manifest remains, and that adds no records.
                removeRecordFileIgnoringErrors(manifest);
                if (locked) {
                    removeRecordFileIgnoringErrors(lockFile);
                }
            })) {
            continue;
        }
        std::string bytes;
        try {
            // Reading is bounded by kMaximumManifestBytes. An unreadable or oversized manifest of
            // a live lease fails the whole call, because skipping it would return a union that
            // silently lacks records still in use.
            bytes = support::readFileSafely(manifest, folder, kMaximumManifestBytes);
        } catch (const support::SafeFileReadFailure& failure) {
            if (failure.reason() == support::SafeFileReadFailureReason::tooLarge) {
                throw FileOperationFailure(FileOperationStep::read, manifest, kFileTooLarge);
            }
            throw;
        }
        const ProjectHistoryAssetManifest decoded =
            ProjectHistoryAssetManifest::fromJSON(scene::LosslessJSONValueCodec::decode(bytes));
        if (decoded.projectID != projectID) {
            throw corruptFile(manifest, "history retention manifest of another project");
        }
        // Records written by another process are validated one by one before any of them joins the
        // result; the validators' return values are not needed here.
        for (const auto& record : decoded.records.background) {
            scene::SceneBackgroundAssetValidator::validated(record);
        }
        for (const auto& record : decoded.records.audio) {
            scene::SceneAudioAssetValidator::validated(record);
        }
        addRecords(result, decoded.records);
    }
    // The temporary file a killed writer's atomic write left goes once its lease is free.
    for (const fs::path& temporary : temporaries) {
        // Skips the leading dot and takes the lease identifier: ".<lease>.json.<uuid>.tmp" gives
        // <lease>. isManifestTemporaryName has already checked that these 36 characters are a
        // UUID.
        const std::string identifier = temporary.filename().string().substr(1, kUUIDLength);
        if (ownLeases.count(identifier) != 0) {
            continue;
        }
        // A held lock means the writer may still be about to rename this file, so it stays. Not
        // strict, because failing to remove a leftover should not cost the caller the records
        // already gathered.
        leaseHeld(folder / (identifier + std::string(kLockExtension)), false,
                  [&](bool) { removeRecordFileIgnoringErrors(temporary); });
    }
    return result;
}

}  // namespace mirel::repository
