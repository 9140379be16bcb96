/*
 * Keeps locked entry files on disk through which a later run can tell a dead export's staging
 * folder from a live one's. Claim::of creates an entry, locks it and then writes the folder's
 * path; settle, run by the destructor and by move assignment, unlinks the entry once the folder is
 * gone and then drops the lock. removeAbandoned lists the journal and passes the entries to
 * settleEntry, which reads a lock it can take as the sign that the owner has ended. Both sides
 * find the journal through one process-wide path guarded by a mutex.
 */
#include "Mirel/Render/Transactions/RenderStagingJournal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "Mirel/Render/Transactions/RenderStagingNames.h"
#include "Mirel/Support/AtomicFile.h"
#include "Mirel/Support/ContainerDirectories.h"
#include "Mirel/Support/FileDescriptor.h"
#include "Mirel/Support/FileLock.h"
#include "Mirel/Support/Log.h"
#include "Mirel/Support/SafeFileRead.h"
#include "Mirel/Support/UUID.h"

namespace mirel::render::RenderStagingJournal {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kEntrySuffix = ".staging";
// Passed to readFileSafely as the size limit. An entry holds a single path and nothing else, so
// this is ample.
constexpr std::uint64_t kMaximumEntryBytes = 8192;

std::mutex& journalMutex() {
    static std::mutex mutex;
    return mutex;
}

// Touch this only with journalMutex held, as setFolder and folder do. The latter returns a copy,
// so callers work on without the lock.
std::optional<fs::path>& journalFolder() {
    static std::optional<fs::path> folder;
    return folder;
}

bool isEntryName(std::string_view name) {
    // 36 characters of UUID and 8 of suffix make 44; other files in the journal folder are never
    // opened or removed.
    return name.size() == 36 + kEntrySuffix.size() && name.ends_with(kEntrySuffix) &&
           support::isCanonicalUUID(name.substr(0, 36));
}

bool isOwnRealFolder(const fs::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
           status.st_uid == ::geteuid();
}

bool entryExists(const fs::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

// Settles one entry: nothing while its export runs (its lock is held).
void settleEntry(const fs::path& entry, const std::optional<fs::path>& parent) {
    support::FileLockOptions options;
    options.createIfMissing = false;
    // Never waits: a running export holds its lock throughout. Once taken, the lock is kept until
    // this function returns, so the checks, the removal and the unlink happen under it.
    std::optional<support::FileLock> lock =
        support::FileLock::tryAcquire(entry, support::FileLockMode::exclusive, options);
    if (!lock) {
        return;
    }
    const fs::path staging(support::readFileSafely(entry, entry.parent_path(), kMaximumEntryBytes));
    if (!staging.is_absolute() || !staging.has_filename()) {
        return;  // not an entry this journal writes: it proves nothing and stays
    }
    // The comparison is by path text: an entry for "/out/.a.png.mirel-staging-<UUID>" is settled
    // for the parent "/out", but not for another spelling of that folder.
    if (parent && staging.parent_path() != *parent) {
        return;
    }
    // lstat sees a dangling link as present too. If nothing is there, the export ended before
    // making its folder or after it was gone, and just the entry is left to drop.
    if (entryExists(staging)) {
        if (!RenderStagingNames::isStagingName(staging.filename().string()) ||
            !isOwnRealFolder(staging)) {
            return;
        }
        std::error_code ignored;
        fs::remove_all(staging, ignored);
        // After a partial removal the entry must stay, or no later sweep would know of the
        // remains.
        if (entryExists(staging)) {
            return;
        }
    }
    ::unlink(entry.c_str());
}

}  // namespace

void setFolder(std::optional<fs::path> folder) {
    std::lock_guard guard(journalMutex());
    journalFolder() = std::move(folder);
}

std::optional<fs::path> folder() {
    std::lock_guard guard(journalMutex());
    return journalFolder();
}

Claim Claim::of(const fs::path& stagingFolder) noexcept {
    Claim claim;
    support::ignoringFailure("render", "recording an export's staging folder", [&] {
        const std::optional<fs::path> journal = folder();
        if (!journal) {
            return;
        }
        support::preparePrivateDirectory(*journal);
        const fs::path entry =
            *journal / (support::makeLowercaseUUIDString() + std::string(kEntrySuffix));
        // Locked before its path is written, so that no sweep takes the entry for a dead
        // export's; a sweep that looks at the empty entry first leaves it alone.
        support::FileDescriptor descriptor(
            ::open(entry.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!descriptor) {
            throw std::system_error(errno, std::generic_category(), "create " + entry.string());
        }
        // A sweep may hold the new entry for a moment, so this waits for it; a signal merely
        // restarts the wait.
        while (::flock(descriptor.get(), LOCK_EX) != 0) {
            if (errno != EINTR) {
                throw std::system_error(errno, std::generic_category(), "lock " + entry.string());
            }
        }
        const std::string text = stagingFolder.string();
        if (::write(descriptor.get(), text.data(), text.size()) !=
                static_cast<ssize_t>(text.size()) ||
            ::fsync(descriptor.get()) != 0) {
            // Saved first, because unlink may change errno.
            const int error = errno;
            ::unlink(entry.c_str());
            throw std::system_error(error, std::generic_category(), "write " + entry.string());
        }
        // Filled in only after the path is on disk. On an earlier failure the claim stays empty
        // and settle has nothing to do.
        claim.entry_ = entry;
        claim.stagingFolder_ = stagingFolder;
        claim.lock_ = std::move(descriptor);
    });
    return claim;
}

Claim& Claim::operator=(Claim&& other) noexcept {
    if (this != &other) {
        // Gives up the entry held so far; overwriting the members first would lose its path and
        // leave the file behind.
        settle();
        entry_ = std::move(other.entry_);
        stagingFolder_ = std::move(other.stagingFolder_);
        lock_ = std::move(other.lock_);
        // A moved-from path has an unspecified value, so it is emptied to make the other claim's
        // settle return at once.
        other.entry_.clear();
    }
    return *this;
}

Claim::~Claim() {
    settle();
}

void Claim::settle() noexcept {
    if (entry_.empty() || !lock_.isOpen()) {
        return;
    }
    // The entry stays while the folder does, for the sweep to remove it later.
    if (!entryExists(stagingFolder_)) {
        ::unlink(entry_.c_str());
    }
    // Closing the descriptor releases the flock, so this comes after the unlink: a sweep must not
    // find the entry unlocked while it is still being settled.
    lock_ = support::FileDescriptor();
    entry_.clear();
}

void removeAbandoned(const std::optional<fs::path>& parent) noexcept {
    support::ignoringFailure("render", "removing abandoned staging folders", [&] {
        const std::optional<fs::path> journal = folder();
        if (!journal || !support::isRealDirectoryOwnedByUser(*journal)) {
            return;
        }
        // The names are collected before any is settled, since settling unlinks files from the
        // very folder being read.
        std::vector<fs::path> entries;
        if (DIR* listing = ::opendir(journal->c_str())) {
            while (const dirent* entry = ::readdir(listing)) {
                if (isEntryName(entry->d_name)) {
                    entries.push_back(*journal / entry->d_name);
                }
            }
            ::closedir(listing);
        }
        for (const fs::path& entry : entries) {
            // Guarded one by one, so that an entry that fails does not keep the rest from being
            // settled.
            support::ignoringFailure("render", "removing an abandoned staging folder",
                                     [&] { settleEntry(entry, parent); });
        }
    });
}

}  // namespace mirel::render::RenderStagingJournal
