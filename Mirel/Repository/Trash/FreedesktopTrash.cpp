/*
 * Puts a file or folder into a trash on its own file system, so that the move is a rename and
 * needs no copy. moveToTrash inspects the item, picks and prepares a trash by the item's device
 * number, then looks for a name that is free in both "files" and "info". The order of the last
 * steps matters: the info file claims the name, its folder is flushed, and the item moves after
 * that. An interruption can therefore leave an info file without its item, but not an item without
 * its info file. Calls share no state except the folders on disk.
 */
#include "Mirel/Repository/Trash/FreedesktopTrash.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "Mirel/Repository/Library/FileURL.h"
#include "Mirel/Repository/Library/ProjectLibraryLayout.h"
#include "Mirel/Support/AtomicFile.h"
#include "Mirel/Support/FileOperationFailure.h"
#include "Mirel/Support/UUID.h"

namespace mirel::repository {

namespace fs = std::filesystem;
using support::FileOperationFailure;
using support::FileOperationStep;

namespace {

constexpr int kMaximumNameAttempts = 10000;

struct TrashLocation {
    fs::path directory;
    // The folder the recorded path is relative to; empty for absolute paths.
    fs::path topDirectory;
};

// Looks at the entry itself, not at what a link points to. After a failure errno is still the one
// lstat set, and callers put it into their exceptions.
bool lstatEntry(const fs::path& path, struct stat& status) {
    return ::lstat(path.c_str(), &status) == 0;
}

// Creates a private folder when missing; it must then be a real folder of the user.
void ensurePrivateDirectory(const fs::path& folder) {
    struct stat status {};
    if (!lstatEntry(folder, status)) {
        // EEXIST is accepted because another process may have made the folder since the check; the
        // second lstat then judges whatever stands there.
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
            throw FileOperationFailure(FileOperationStep::createDirectory, folder, errno);
        }
        if (!lstatEntry(folder, status)) {
            throw FileOperationFailure(FileOperationStep::inspect, folder, errno);
        }
    }
    // The status comes from lstat, so a link to a folder is refused even when its target belongs
    // to the user.
    if (!S_ISDIR(status.st_mode) || status.st_uid != ::geteuid()) {
        throw FileOperationFailure(FileOperationStep::inspect, folder, ENOTDIR,
                                   "the trash folder is not a private folder");
    }
}

void ensureTrashSubfolders(const fs::path& trash) {
    ensurePrivateDirectory(trash);
    ensurePrivateDirectory(trash / "files");
    ensurePrivateDirectory(trash / "info");
}

// The mount point the item lives on: the highest ancestor on the same device.
fs::path topDirectoryOf(const fs::path& item, dev_t device) {
    // For /mnt/disk/a/b.txt with /mnt on another device, the walk starts at /mnt/disk/a, climbs to
    // /mnt/disk and stops there. The root is its own parent, which ends the loop at the latest.
    fs::path current = item.parent_path();
    while (current.has_parent_path() && current != current.parent_path()) {
        struct stat status {};
        if (::stat(current.parent_path().c_str(), &status) != 0 || status.st_dev != device) {
            break;
        }
        current = current.parent_path();
    }
    return current;
}

TrashLocation trashFor(const fs::path& item, dev_t device) {
    const fs::path home = FreedesktopTrash::homeTrashDirectory();
    std::error_code error;
    // The error is dropped because the stat below decides: if the parent still cannot be reached,
    // the item goes to its mount's trash. The parent's device is compared since the trash folder
    // itself may not exist yet.
    fs::create_directories(home.parent_path(), error);
    struct stat status {};
    if (::stat(home.parent_path().c_str(), &status) == 0 && status.st_dev == device) {
        ensureTrashSubfolders(home);
        return {home, {}};
    }
    const fs::path top = topDirectoryOf(item, device);
    const std::string uid = std::to_string(::geteuid());
    const fs::path shared = top / ".Trash";
    // A link named ".Trash", or a folder without the sticky bit, is passed over for
    // ".Trash-<uid>". Once the shared folder is accepted, a failure below it is thrown and does
    // not fall back.
    if (lstatEntry(shared, status) && S_ISDIR(status.st_mode) && (status.st_mode & S_ISVTX)) {
        const fs::path own = shared / uid;
        ensureTrashSubfolders(own);
        return {own, top};
    }
    const fs::path own = top / (".Trash-" + uid);
    ensureTrashSubfolders(own);
    return {own, top};
}

std::string candidateName(const std::string& base, int attempt) {
    if (attempt == 0) {
        return base;
    }
    // Attempt 1 gives "name.2" and attempt 9999, the last, gives "name.10000".
    return base + "." + std::to_string(attempt + 1);
}

}  // namespace

fs::path FreedesktopTrash::homeTrashDirectory() {
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    // A relative or empty XDG_DATA_HOME is ignored.
    if (dataHome != nullptr && dataHome[0] == '/') {
        return fs::path(dataHome) / "Trash";
    }
    const char* home = std::getenv("HOME");
    return fs::path(home != nullptr ? home : "/") / ".local" / "share" / "Trash";
}

std::string FreedesktopTrash::trashInfoText(const std::string& originalPath,
                                            std::chrono::system_clock::time_point deletionDate) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(deletionDate);
    std::tm local{};
    ::localtime_r(&seconds, &local);
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    return "[Trash Info]\nPath=" + FileURL::percentEncodedPath(originalPath) +
           "\nDeletionDate=" + date + "\n";
}

void FreedesktopTrash::moveToTrash(const fs::path& itemPath) {
    const fs::path item = ProjectLibraryLayout::standardized(itemPath);
    struct stat status {};
    if (!lstatEntry(item, status)) {
        throw FileOperationFailure(FileOperationStep::inspect, item, errno);
    }
    const TrashLocation location = trashFor(item, status.st_dev);
    // With the top folder /mnt/disk, the item /mnt/disk/a/b is recorded as "a/b".
    const std::string originalPath = location.topDirectory.empty()
                                         ? item.string()
                                         : item.lexically_relative(location.topDirectory).string();
    const std::string info = trashInfoText(originalPath, std::chrono::system_clock::now());
    const fs::path infoFolder = location.directory / "info";
    const fs::path filesFolder = location.directory / "files";
    const std::string base = item.filename().string();

    for (int attempt = 0; attempt < kMaximumNameAttempts; ++attempt) {
        const std::string name = candidateName(base, attempt);
        const fs::path infoFile = infoFolder / (name + ".trashinfo");
        const fs::path destination = filesFolder / name;
        struct stat existing {};
        // An info file left without its item also blocks the name. This check only skips names
        // known to be taken; the renames below, which do not replace, settle races.
        if (lstatEntry(destination, existing) || lstatEntry(infoFile, existing)) {
            continue;
        }
        // The info file is complete on disk before it claims the name, and claiming never
        // replaces another entry's info file.
        const fs::path temporary =
            infoFolder / (".trashinfo-" + support::makeLowercaseUUIDString());
        support::writeFileAtomically(temporary, info, 0600);
        try {
            support::renameNoReplace(temporary, infoFile);
        } catch (const FileOperationFailure& failure) {
            std::error_code ignored;
            fs::remove(temporary, ignored);
            if (failure.errorNumber() == EEXIST) {
                continue;
            }
            throw;
        }
        try {
            support::fsyncDirectory(infoFolder);
            support::renameNoReplace(item, destination);
        } catch (const FileOperationFailure& failure) {
            std::error_code ignored;
            // Gives the name back, so that no info file stays behind for an item that did not
            // move. EEXIST means the name in "files" was taken meanwhile, and the next suffix is
            // tried.
            fs::remove(infoFile, ignored);
            if (failure.errorNumber() == EEXIST) {
                continue;
            }
            throw;
        }
        support::fsyncDirectory(filesFolder);
        support::fsyncDirectory(item.parent_path());
        return;
    }
    throw FileOperationFailure(FileOperationStep::rename, item, EEXIST,
                               "no free name in the trash");
}

}  // namespace mirel::repository
