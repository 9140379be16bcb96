/*
 * Keeps one process-wide list of file statuses with the size and digest computed for each, guarded
 * by a single mutex. Entries are found by device and inode alone, and the full status is compared
 * afterwards, so a changed file still finds its old entry but does not match it. A writer records
 * a copy, reports its renames and removal, and later checks query the list.
 */
#include "Mirel/Repository/MediaImport/KnownMediaCopies.h"

#include <algorithm>
#include <deque>
#include <mutex>
#include <string>

namespace mirel::repository::KnownMediaCopies {

namespace {

constexpr std::size_t kMaximumCopies = 64;

struct Copy {
    struct stat status {};
    std::int64_t byteCount = 0;
    std::string sha256;
};

bool sameTime(const struct timespec& lhs, const struct timespec& rhs) {
    return lhs.tv_sec == rhs.tv_sec && lhs.tv_nsec == rhs.tv_nsec;
}

// Same inode with the same owner, mode, size and content time; the status-change time aside.
bool sameContent(const struct stat& lhs, const struct stat& rhs) {
    return lhs.st_dev == rhs.st_dev && lhs.st_ino == rhs.st_ino && lhs.st_uid == rhs.st_uid &&
           lhs.st_mode == rhs.st_mode && lhs.st_size == rhs.st_size &&
           sameTime(lhs.st_mtim, rhs.st_mtim);
}

bool sameIdentity(const struct stat& lhs, const struct stat& rhs) {
    return sameContent(lhs, rhs) && sameTime(lhs.st_ctim, rhs.st_ctim);
}

struct Memory {
    std::mutex mutex;
    std::deque<Copy> copies;
};

// A function-local static is created on first use, and the language makes that initialisation
// thread-safe.
Memory& memory() {
    static Memory shared;
    return shared;
}

// The entry of the inode `status` names, if any; the caller holds the mutex.
std::deque<Copy>::iterator entryOf(std::deque<Copy>& copies, const struct stat& status) {
    return std::find_if(copies.begin(), copies.end(), [&](const Copy& copy) {
        return copy.status.st_dev == status.st_dev && copy.status.st_ino == status.st_ino;
    });
}

}  // namespace

void remember(const struct stat& status, std::int64_t byteCount, std::string_view sha256) {
    // A status that disagrees with the byte count does not describe the bytes that were hashed, so
    // nothing is recorded.
    if (!S_ISREG(status.st_mode) || status.st_size != byteCount) {
        return;
    }
    Memory& shared = memory();
    const std::lock_guard lock(shared.mutex);
    // Dropping the inode's old entry first keeps one entry per inode and moves a refreshed copy to
    // the back. It also means that refreshing an entry in a full list of 64 evicts no other copy.
    if (const auto entry = entryOf(shared.copies, status); entry != shared.copies.end()) {
        shared.copies.erase(entry);
    }
    if (shared.copies.size() == kMaximumCopies) {
        shared.copies.pop_front();
    }
    shared.copies.push_back({status, byteCount, std::string(sha256)});
}

bool holds(const struct stat& status, std::int64_t byteCount, std::string_view sha256) {
    Memory& shared = memory();
    const std::lock_guard lock(shared.mutex);
    const auto entry = entryOf(shared.copies, status);
    return entry != shared.copies.end() && sameIdentity(entry->status, status) &&
           entry->byteCount == byteCount && entry->sha256 == sha256;
}

bool holdsAt(const std::filesystem::path& path, std::int64_t byteCount, std::string_view sha256) {
    // lstat describes a link itself, and a link's mode cannot match a remembered regular file.
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && holds(status, byteCount, sha256);
}

void moved(const struct stat& before, const struct stat& after) {
    Memory& shared = memory();
    const std::lock_guard lock(shared.mutex);
    const auto entry = entryOf(shared.copies, before);
    if (entry == shared.copies.end()) {
        return;
    }
    // The entry must match `before` exactly, while `after` may differ in status-change time only.
    // Otherwise the entry is dropped, and the file is hashed at its next check.
    if (sameIdentity(entry->status, before) && sameContent(before, after)) {
        entry->status = after;
    } else {
        shared.copies.erase(entry);
    }
}

void forget(const struct stat& status) {
    Memory& shared = memory();
    const std::lock_guard lock(shared.mutex);
    if (const auto entry = entryOf(shared.copies, status); entry != shared.copies.end()) {
        shared.copies.erase(entry);
    }
}

}  // namespace mirel::repository::KnownMediaCopies
