#include "Mirel/Support/FileDigestCache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "Mirel/Support/FileDescriptor.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Support/SHA256.h"

namespace mirel::support {

namespace {

constexpr std::size_t kDigestReadBytes = 1 << 20;

bool sameIdentity(const struct stat& first, const struct stat& second) {
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino &&
           first.st_size == second.st_size && first.st_mtim.tv_sec == second.st_mtim.tv_sec &&
           first.st_mtim.tv_nsec == second.st_mtim.tv_nsec;
}

}  // namespace

FileDigestCache& FileDigestCache::shared() {
    static FileDigestCache cache;
    return cache;
}

FileDigestState FileDigestCache::checkInside(const std::filesystem::path& root,
                                             std::string_view relativePath,
                                             std::int64_t expectedByteCount,
                                             std::string_view expectedSHA256,
                                             std::stop_token stop) {
    namespace fs = std::filesystem;
    const fs::path relative = fs::path(relativePath).lexically_normal();
    if (relative.empty() || relative.is_absolute() || !relative.has_filename() ||
        *relative.begin() == "..") {
        return FileDigestState::missing;
    }
    fs::path folder = root.lexically_normal();
    if (!folder.has_filename()) {
        folder = folder.parent_path();
    }
    const fs::path file = folder / relative;
    for (const fs::path& component : relative.parent_path()) {
        folder /= component;
        struct stat status {};
        if (::lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
            return FileDigestState::missing;
        }
    }
    return check(file, expectedByteCount, expectedSHA256, std::move(stop));
}

std::size_t FileDigestCache::hashedFileCount() const {
    std::lock_guard lock(mutex_);
    return hashedFileCount_;
}

FileDigestState FileDigestCache::check(const std::filesystem::path& file,
                                       std::int64_t expectedByteCount,
                                       std::string_view expectedSHA256, std::stop_token stop) {
    throwIfCancelled(stop);
    struct stat linkStatus {};
    if (::lstat(file.c_str(), &linkStatus) != 0) {
        return errno == ENOENT || errno == ENOTDIR ? FileDigestState::missing
                                                   : FileDigestState::unreadable;
    }
    if (!S_ISREG(linkStatus.st_mode)) {
        return FileDigestState::missing;
    }
    int opened;
    do {
        opened = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    } while (opened < 0 && errno == EINTR);
    FileDescriptor descriptor(opened);
    if (!descriptor) {
        return errno == ENOENT  ? FileDigestState::missing
               : errno == ELOOP ? FileDigestState::missing
                                : FileDigestState::unreadable;
    }
    struct stat before {};
    if (::fstat(descriptor.get(), &before) != 0) {
        return FileDigestState::unreadable;
    }
    if (!S_ISREG(before.st_mode)) {
        return FileDigestState::missing;
    }
    if (static_cast<std::int64_t>(before.st_size) != expectedByteCount) {
        return FileDigestState::changed;
    }
    const Key key{
        static_cast<std::uint64_t>(before.st_dev), static_cast<std::uint64_t>(before.st_ino),
        static_cast<std::int64_t>(before.st_size), static_cast<std::int64_t>(before.st_mtim.tv_sec),
        static_cast<std::int64_t>(before.st_mtim.tv_nsec)};
    {
        std::lock_guard lock(mutex_);
        if (auto found = entries_.find(key); found != entries_.end()) {
            found->second.lastUse = ++uses_;
            return found->second.sha256 == expectedSHA256 ? FileDigestState::matches
                                                          : FileDigestState::changed;
        }
    }

    SHA256Hasher hasher;
    std::string buffer(kDigestReadBytes, '\0');
    std::int64_t total = 0;
    for (;;) {
        throwIfCancelled(stop);
        const ssize_t count = ::read(descriptor.get(), buffer.data(), buffer.size());
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            return FileDigestState::unreadable;
        }
        if (count == 0) {
            break;
        }
        hasher.update(std::string_view(buffer.data(), static_cast<std::size_t>(count)));
        total += count;
        if (total > expectedByteCount) {
            return FileDigestState::changed;  // grew while it was read
        }
    }
    struct stat after {};
    if (::fstat(descriptor.get(), &after) != 0) {
        return FileDigestState::unreadable;
    }
    // Written to while it was read: the digest belongs to no state of the file.
    if (!sameIdentity(before, after) || total != expectedByteCount) {
        return FileDigestState::changed;
    }
    std::string digest = "sha256:" + hasher.finalizeHex();
    const bool matches = digest == expectedSHA256;
    struct timespec now {};
    const bool isRecent = ::clock_gettime(CLOCK_REALTIME, &now) != 0 ||
                          now.tv_sec - before.st_mtim.tv_sec < kRecentModificationSeconds;
    std::lock_guard lock(mutex_);
    ++hashedFileCount_;
    if (isRecent) {
        return matches ? FileDigestState::matches : FileDigestState::changed;
    }
    if (entries_.size() >= kMaximumEntries) {
        const auto oldest = std::min_element(
            entries_.begin(), entries_.end(), [](const auto& first, const auto& second) {
                return first.second.lastUse < second.second.lastUse;
            });
        entries_.erase(oldest);
    }
    entries_.insert_or_assign(key, Entry{std::move(digest), ++uses_});
    return matches ? FileDigestState::matches : FileDigestState::changed;
}

}  // namespace mirel::support
