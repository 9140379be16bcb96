#include "Mirel/Repository/MediaImport/ProjectMediaCopyJournal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <stdexcept>
#include <utility>

#include "Mirel/Repository/Library/ProjectLibraryLayout.h"
#include "Mirel/Repository/Library/RepositoryFailures.h"
#include "Mirel/Repository/MediaImport/ProjectBackgroundMediaFileCopier.h"
#include "Mirel/Repository/MediaImport/SceneMutationMediaRecoveryValidator.h"
#include "Mirel/Repository/Transactions/SceneMutationTransactionReceiptStore.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"
#include "Mirel/Support/FileDescriptor.h"
#include "Mirel/Support/OwnedFileRemoval.h"
#include "Mirel/Support/SHA256.h"
#include "Mirel/Support/SafeFileRead.h"
#include "Mirel/Support/StagedFileReplacement.h"

namespace mirel::repository {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kCopyJournalRelativePathKey = "relativePath";
constexpr std::string_view kCopyJournalByteCountKey = "byteCount";
constexpr std::string_view kCopyJournalSHA256Key = "sha256";
constexpr std::string_view kCopyJournalStagingNameKey = "stagingName";
constexpr std::string_view kCopyJournalPackageKey = "package";
constexpr std::string_view kCopyJournalEntrySuffix = ".json";
// The temporary name the receipts use, which the removal of abandoned temporary files knows.
constexpr std::string_view kCopyJournalTemporaryPrefix = ".receipt-";
constexpr std::string_view kCopyJournalTemporarySuffix = ".tmp";
constexpr std::uint64_t kCopyJournalMaximumEntryBytes = 4'096;

// One entry file per copy path: the digest of the path, so that any path gets a short safe name.
std::string copyJournalEntryName(std::string_view relativePath) {
    return support::sha256Hex(relativePath) + std::string(kCopyJournalEntrySuffix);
}

bool isCopyJournalEntryName(std::string_view name) {
    if (name.size() != 64 + kCopyJournalEntrySuffix.size() ||
        !name.ends_with(kCopyJournalEntrySuffix)) {
        return false;
    }
    for (char c : name.substr(0, 64)) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

bool isCopyInFolder(std::string_view path, std::string_view folder, std::string_view prefix) {
    return path.starts_with(folder) &&
           SceneMutationMediaRecoveryValidator::isSafeFilename(path.substr(folder.size()), prefix);
}

// The journal folder of `package`, every folder on the way opened without following a link;
// closed when any of them is missing or not a folder.
support::FileDescriptor openCopyJournalFolder(const fs::path& package) {
    support::FileDescriptor directory = support::openFolderNoFollow(AT_FDCWD, package.c_str());
    for (const char* component :
         {".transactions", "scene-v1", ProjectMediaCopyJournal::kFolderName}) {
        if (!directory) {
            break;
        }
        directory = support::openFolderNoFollow(directory.get(), component);
    }
    return directory;
}

// The identity (see ProjectMediaCopyJournal::packageIdentity) of the package folder itself, not
// followed when it is a link; nothing when it cannot be opened. A rename keeps it, a copy of the
// folder gets another.
std::optional<std::string> copyJournalPackageIdentity(const fs::path& package) {
    const support::FileDescriptor directory =
        support::openFolderNoFollow(AT_FDCWD, package.c_str());
    struct statx status {};
    if (!directory ||
        ::statx(directory.get(), "", AT_EMPTY_PATH, STATX_INO | STATX_BTIME, &status) != 0) {
        return std::nullopt;
    }
    return ProjectMediaCopyJournal::packageIdentity(status);
}

// The bytes of the entry file `file`, read through the descriptor that was checked: nothing when
// it is not a regular file of this user or is larger than an entry can be.
std::optional<std::string> readOwnedCopyJournalEntry(const fs::path& file,
                                                     const fs::path& package) {
    const support::FileDescriptor descriptor = support::openFileSafely(file, package);
    struct stat status {};
    if (::fstat(descriptor.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_uid != ::geteuid() ||
        status.st_size > static_cast<off_t>(kCopyJournalMaximumEntryBytes)) {
        return std::nullopt;
    }
    std::string bytes;
    char buffer[1024];
    while (true) {
        const ssize_t count = ::read(descriptor.get(), buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::nullopt;
        }
        if (count == 0) {
            return bytes;
        }
        bytes.append(buffer, static_cast<std::size_t>(count));
        if (bytes.size() > kCopyJournalMaximumEntryBytes) {
            return std::nullopt;
        }
    }
}

}  // namespace

ProjectMediaCopyJournal::ProjectMediaCopyJournal(fs::path package)
    : package_(ProjectLibraryLayout::standardized(package)) {}

fs::path ProjectMediaCopyJournal::folder() const {
    return package_ / ".transactions" / "scene-v1" / std::string(kFolderName);
}

std::optional<std::string> ProjectMediaCopyJournal::packageIdentity(const struct statx& status) {
    if ((status.stx_mask & STATX_INO) == 0) {
        return std::nullopt;
    }
    if ((status.stx_mask & STATX_BTIME) != 0) {
        return std::to_string(status.stx_ino) + ":" + std::to_string(status.stx_btime.tv_sec) +
               "." + std::to_string(status.stx_btime.tv_nsec);
    }
    // Without a birth time an inode number alone would match a folder of another file system
    // (tmpfs numbers its inodes from one): the device goes with it. A remount that gives the file
    // system another device number unties the entries, which then prove nothing.
    return std::to_string(status.stx_ino) + ":device " + std::to_string(status.stx_dev_major) +
           ":" + std::to_string(status.stx_dev_minor);
}

bool ProjectMediaCopyJournal::isValid(const Entry& entry) {
    namespace rules = SceneMutationMediaRecoveryValidator;
    return (isCopyInFolder(entry.relativePath, rules::kBackgroundsDirectoryPath,
                           rules::kBackgroundAssetPrefix) ||
            isCopyInFolder(entry.relativePath, rules::kAudioDirectoryPath,
                           rules::kAudioAssetPrefix)) &&
           entry.byteCount >= 1 && entry.byteCount <= rules::kMaximumByteCount &&
           rules::isMediaDigest(entry.sha256) &&
           (entry.stagingName.empty() ||
            rules::isSafeFilename(entry.stagingName, rules::kStagingFilePrefix));
}

fs::path ProjectMediaCopyJournal::prepareFolder() const {
    const auto journal = SceneMutationTransactionReceiptStore(package_).transactionDirectory(true);
    const fs::path copies = *journal / std::string(kFolderName);
    struct stat status {};
    if (::lstat(copies.c_str(), &status) == 0 &&
        (!S_ISDIR(status.st_mode) || status.st_uid != ::geteuid())) {
        throw RepositoryFailures::transactionStoreUnsafe();
    }
    ProjectBackgroundMediaFileCopier().createAndValidateDirectory(copies, *journal);
    return copies;
}

void ProjectMediaCopyJournal::record(const Entry& entry) const {
    if (!isValid(entry)) {
        throw std::invalid_argument("not an import copy: " + entry.relativePath);
    }
    const fs::path copies = prepareFolder();
    // A package folder that cannot be opened itself (a link) gets an entry that proves nothing:
    // its copy may stay for good, but the import goes on.
    const std::optional<std::string> identity = copyJournalPackageIdentity(package_);
    scene::JSONObject object;
    object.set(std::string(kCopyJournalRelativePathKey), entry.relativePath);
    object.set(std::string(kCopyJournalByteCountKey), scene::jsonInteger(entry.byteCount));
    object.set(std::string(kCopyJournalSHA256Key), entry.sha256);
    if (!entry.stagingName.empty()) {
        object.set(std::string(kCopyJournalStagingNameKey), entry.stagingName);
    }
    if (identity) {
        object.set(std::string(kCopyJournalPackageKey), *identity);
    }
    support::StagedFileReplacement::stage(
        copies / copyJournalEntryName(entry.relativePath),
        scene::LosslessJSONValueCodec::encode(scene::JSONValue(std::move(object))), 0600,
        {kCopyJournalTemporaryPrefix, kCopyJournalTemporarySuffix})
        .commit();
}

std::vector<ProjectMediaCopyJournal::Entry> ProjectMediaCopyJournal::entries() const {
    std::vector<Entry> found;
    // The sweep deletes what an entry names, so only a folder and entries of this user count: a
    // folder or file another user made there proves nothing about which copies are ours.
    const support::FileDescriptor directory = openCopyJournalFolder(package_);
    struct stat folderStatus {};
    if (!directory || ::fstat(directory.get(), &folderStatus) != 0 ||
        folderStatus.st_uid != ::geteuid()) {
        return found;
    }
    DIR* listing = ::fdopendir(::dup(directory.get()));
    if (listing == nullptr) {
        return found;
    }
    std::vector<std::string> names;
    while (const dirent* item = ::readdir(listing)) {
        if (isCopyJournalEntryName(item->d_name)) {
            names.emplace_back(item->d_name);
        }
    }
    ::closedir(listing);
    // Entries written in another folder (a package copied here with its journal) or before they
    // carried the package's identity prove nothing.
    const std::optional<std::string> identity = copyJournalPackageIdentity(package_);
    if (!identity) {
        return found;
    }
    const fs::path copies = folder();
    for (const std::string& name : names) {
        try {
            const std::optional<std::string> bytes =
                readOwnedCopyJournalEntry(copies / name, package_);
            if (!bytes) {
                continue;
            }
            const scene::JSONValue value = scene::LosslessJSONValueCodec::decode(*bytes);
            scene::JSONRecordReader reader(value, {});
            const std::optional<std::string> package =
                reader.optionalString(kCopyJournalPackageKey);
            if (!package || *package != *identity) {
                continue;
            }
            Entry entry{reader.string(kCopyJournalRelativePathKey),
                        reader.int64(kCopyJournalByteCountKey),
                        reader.string(kCopyJournalSHA256Key),
                        reader.optionalString(kCopyJournalStagingNameKey).value_or("")};
            if (isValid(entry) && copyJournalEntryName(entry.relativePath) == name) {
                found.push_back(std::move(entry));
            }
        } catch (...) {
            // Not an entry: it proves nothing.
        }
    }
    return found;
}

void ProjectMediaCopyJournal::forget(std::string_view relativePath) const noexcept {
    try {
        const std::string name = copyJournalEntryName(relativePath);
        const support::FileDescriptor directory = openCopyJournalFolder(package_);
        struct stat status {};
        if (directory &&
            ::fstatat(directory.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(status.st_mode) && status.st_uid == ::geteuid()) {
            ::unlinkat(directory.get(), name.c_str(), 0);
        }
    } catch (...) {
        // Only an allocation can fail here.
    }
}

}  // namespace mirel::repository
