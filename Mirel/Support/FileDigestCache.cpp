#include "Mirel/Support/FileDigestCache.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Mirel/Support/AtomicFile.h"
#include "Mirel/Support/ContainerDirectories.h"
#include "Mirel/Support/FileDescriptor.h"
#include "Mirel/Support/Log.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Support/SHA256.h"
#include "Mirel/Support/SafeFileRead.h"

namespace mirel::support {

namespace {

constexpr std::size_t kDigestReadBytes = 1 << 20;
constexpr std::string_view kStoreHeader = "mirel-file-digests 1";
constexpr std::string_view kDigestPrefix = "sha256:";
constexpr std::size_t kDigestTextLength = 7 + 64;

bool sameStatus(const struct stat& first, const struct stat& second) {
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino &&
           first.st_size == second.st_size && first.st_mtim.tv_sec == second.st_mtim.tv_sec &&
           first.st_mtim.tv_nsec == second.st_mtim.tv_nsec &&
           first.st_ctim.tv_sec == second.st_ctim.tv_sec &&
           first.st_ctim.tv_nsec == second.st_ctim.tv_nsec && first.st_uid == second.st_uid &&
           first.st_gid == second.st_gid && first.st_mode == second.st_mode;
}

bool isDigestText(std::string_view text) {
    return text.size() == kDigestTextLength && text.starts_with(kDigestPrefix) &&
           std::all_of(text.begin() + kDigestPrefix.size(), text.end(), [](char character) {
               return (character >= '0' && character <= '9') ||
                      (character >= 'a' && character <= 'f');
           });
}

// Splits `line` at single spaces; an empty field makes the line malformed.
std::vector<std::string_view> fieldsOf(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (start <= line.size()) {
        const std::size_t end = std::min(line.find(' ', start), line.size());
        fields.push_back(line.substr(start, end - start));
        start = end + 1;
    }
    return fields;
}

template <typename Number>
bool parseNumber(std::string_view text, Number& value) {
    if (text.empty()) {
        return false;
    }
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

bool givesEveryChangeAfterALookANewStatusTime(std::string_view kernelRelease,
                                              unsigned long volumeMagic, std::string_view mountType,
                                              long statusTimeNanoseconds) {
    // A fine clock's time has a fraction but once in a billion changes; then this fails closed.
    if (statusTimeNanoseconds == 0) {
        return false;
    }
    // The release's first two numbers, "6.13" of "6.13.0-1-amd64".
    unsigned major = 0;
    unsigned minor = 0;
    const char* const end = kernelRelease.data() + kernelRelease.size();
    const auto [afterMajor, majorError] = std::from_chars(kernelRelease.data(), end, major);
    if (majorError != std::errc() || afterMajor == end || *afterMajor != '.') {
        return false;
    }
    if (std::from_chars(afterMajor + 1, end, minor).ec != std::errc()) {
        return false;
    }
    if (major < 6 || (major == 6 && minor < 13)) {
        return false;
    }
    switch (volumeMagic) {
        case EXT4_SUPER_MAGIC:
            return mountType == "ext4";
        case XFS_SUPER_MAGIC:
        case BTRFS_SUPER_MAGIC:
        case TMPFS_MAGIC:
            return true;
        default:
            return false;
    }
}

std::string mountTypeIn(std::string_view mountInfo, unsigned deviceMajor, unsigned deviceMinor) {
    const std::string device = std::to_string(deviceMajor) + ":" + std::to_string(deviceMinor);
    std::size_t start = 0;
    while (start < mountInfo.size()) {
        const std::size_t end = std::min(mountInfo.find('\n', start), mountInfo.size());
        const std::vector<std::string_view> fields = fieldsOf(mountInfo.substr(start, end - start));
        start = end + 1;
        // Mount and parent ids, the device, the root, the mount point, its options, optional
        // fields up to "-", then the type.
        if (fields.size() < 8 || fields[2] != device) {
            continue;
        }
        const auto separator = std::find(fields.begin() + 6, fields.end(), "-");
        if (separator != fields.end() && separator + 1 != fields.end()) {
            return std::string(*(separator + 1));
        }
    }
    return {};
}

bool givesEveryChangeAfterALookANewStatusTime(const std::filesystem::path& file) {
    // statx names the device by its major and minor numbers, as the mount table does.
    struct statx status {};
    if (::statx(AT_FDCWD, file.c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_CTIME, &status) !=
            0 ||
        (status.stx_mask & STATX_CTIME) == 0) {
        return false;
    }
    static const std::string release = [] {
        struct utsname system {};
        return ::uname(&system) == 0 ? std::string(system.release) : std::string();
    }();
    struct statfs volume {};
    if (::statfs(file.c_str(), &volume) != 0) {
        return false;
    }
    std::string mountType;
    if (static_cast<unsigned long>(volume.f_type) == EXT4_SUPER_MAGIC) {
        // The ext2 and ext3 types share the magic number, not the timestamps.
        std::ifstream stream("/proc/self/mountinfo");
        const std::string mountInfo{std::istreambuf_iterator<char>(stream),
                                    std::istreambuf_iterator<char>()};
        mountType = mountTypeIn(mountInfo, status.stx_dev_major, status.stx_dev_minor);
    }
    return givesEveryChangeAfterALookANewStatusTime(
        release, static_cast<unsigned long>(volume.f_type), mountType,
        static_cast<long>(status.stx_ctime.tv_nsec));
}

FileDigestCache::FileDigestCache(const std::filesystem::path& storeFile,
                                 std::chrono::nanoseconds recentChangeWindow)
    : recentChangeWindow_(recentChangeWindow),
      statusTimesAreFine_([](const std::filesystem::path& file) {
          return givesEveryChangeAfterALookANewStatusTime(file);
      }),
      storeFile_(storeFile) {}

void FileDigestCache::judgeStatusTimesForTesting(
    std::function<bool(const std::filesystem::path&)> judge) {
    statusTimesAreFine_ = std::move(judge);
}

FileDigestCache::~FileDigestCache() {
    saveNow();
}

FileDigestCache& FileDigestCache::shared() {
    // Never destroyed: a look on a worker may outlast the end of `main`. The application writes
    // its digests with saveNow as it ends.
    static FileDigestCache* const cache = new FileDigestCache;
    return *cache;
}

void FileDigestCache::saveNow() {
    {
        std::lock_guard lock(mutex_);
        isSaveForced_ = true;
    }
    saveStore();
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

std::uint64_t FileDigestCache::hashedByteCount() const {
    std::lock_guard lock(mutex_);
    return hashedByteCount_;
}

FileDigestCache::Key FileDigestCache::keyOf(const struct stat& status) {
    return Key{static_cast<std::uint64_t>(status.st_dev),
               static_cast<std::uint64_t>(status.st_ino),
               static_cast<std::int64_t>(status.st_size),
               static_cast<std::int64_t>(status.st_mtim.tv_sec),
               static_cast<std::int64_t>(status.st_mtim.tv_nsec),
               static_cast<std::int64_t>(status.st_ctim.tv_sec),
               static_cast<std::int64_t>(status.st_ctim.tv_nsec),
               static_cast<std::uint32_t>(status.st_uid),
               static_cast<std::uint32_t>(status.st_gid),
               static_cast<std::uint32_t>(status.st_mode)};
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
    const auto verdict = [&](std::string_view digest) {
        return digest == expectedSHA256 ? FileDigestState::matches : FileDigestState::changed;
    };
    loadStoreIfNeeded();
    const Key key = keyOf(before);
    std::shared_ptr<Pending> pending;
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            // The file as it is now, then as it was before each link call that moved only its
            // status-change time: a digest or a read of any of those states holds its bytes.
            const std::vector<Key> lineage = lineageLocked(key);
            for (const Key& state : lineage) {
                if (auto found = entries_.find(state); found != entries_.end()) {
                    found->second.lastUse = ++uses_;
                    return verdict(found->second.sha256);
                }
            }
            std::shared_ptr<Pending> other;
            for (const Key& state : lineage) {
                if (const auto running = pending_.find(state); running != pending_.end()) {
                    other = running->second;
                    break;
                }
            }
            if (!other) {
                break;
            }
            // Another look reads the same file now: its digest serves this one too.
            pendingDone_.wait(lock, stop, [&] { return other->done; });
            throwIfCancelled(stop);
            if (other->sha256) {
                return verdict(*other->sha256);
            }
            // That read failed or was stopped: this look reads for itself.
        }
        pending = std::make_shared<Pending>();
        pending_.emplace(key, pending);
    }
    // Whatever ends the read, the looks waiting for it are let go.
    struct Finish {
        FileDigestCache& cache;
        const Key& key;
        const std::shared_ptr<Pending>& pending;
        ~Finish() {
            {
                std::lock_guard lock(cache.mutex_);
                pending->done = true;
                cache.pending_.erase(key);
            }
            cache.pendingDone_.notify_all();
        }
    } finish{*this, key, pending};

    SHA256Hasher hasher;
    std::string buffer(kDigestReadBytes, '\0');
    std::int64_t total = 0;
    const auto countRead = [&] {
        std::lock_guard lock(mutex_);
        ++hashedFileCount_;
        hashedByteCount_ += static_cast<std::uint64_t>(total);
    };
    for (;;) {
        if (stop.stop_requested()) {
            countRead();
            throw OperationCancelled();
        }
        const ssize_t count = ::read(descriptor.get(), buffer.data(), buffer.size());
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            countRead();
            return FileDigestState::unreadable;
        }
        if (count == 0) {
            break;
        }
        hasher.update(std::string_view(buffer.data(), static_cast<std::size_t>(count)));
        total += count;
        if (blockObserver_) {
            blockObserver_();
        }
        if (total > expectedByteCount) {
            countRead();
            return FileDigestState::changed;  // grew while it was read
        }
    }
    countRead();
    struct stat after {};
    if (::fstat(descriptor.get(), &after) != 0) {
        return FileDigestState::unreadable;
    }
    if (total != expectedByteCount) {
        return FileDigestState::changed;
    }
    // Written to while it was read: the digest belongs to no state of the file. A library
    // snapshot's link made or removed meanwhile moved only the status-change time, through
    // keepingDigestAcrossLinkChange, which witnessed that nothing else moved.
    const Key afterKey = keyOf(after);
    if (afterKey != key) {
        std::lock_guard lock(mutex_);
        const std::vector<Key> lineage = lineageLocked(afterKey);
        if (std::find(lineage.begin(), lineage.end(), key) == lineage.end()) {
            return FileDigestState::changed;
        }
    }
    std::string digest = std::string(kDigestPrefix) + hasher.finalizeHex();
    const FileDigestState state = verdict(digest);
    struct timespec now {};
    const bool hasClock = ::clock_gettime(CLOCK_REALTIME, &now) == 0;
    const auto nanoseconds = [](std::int64_t seconds, std::int64_t fraction) {
        return std::chrono::seconds(seconds) + std::chrono::nanoseconds(fraction);
    };
    bool recent = false;
    {
        std::lock_guard lock(mutex_);
        pending->sha256 = digest;
        // The file's times are judged as they were before the witnessed link changes that led
        // to the state read: a snapshot's link just made does not make an old copy recent.
        const Key origin = lineageLocked(key).back();
        const auto changed = std::max(nanoseconds(std::get<3>(origin), std::get<4>(origin)),
                                      nanoseconds(std::get<5>(origin), std::get<6>(origin)));
        recent = !hasClock || nanoseconds(now.tv_sec, now.tv_nsec) - changed < recentChangeWindow_;
    }
    // Where every change after a look gets a new status-change time, the look before the read
    // already guards a recent file: a write during or after the read moves its key. Elsewhere a
    // write in the same clock tick could keep the key, so a recent file is not remembered.
    if (recent && !statusTimesAreFine_(file)) {
        return state;
    }
    {
        std::lock_guard lock(mutex_);
        for (const Key& known : lineageLocked(key)) {
            rememberLocked(known, digest);
        }
        unsavedWorth_ += static_cast<std::uint64_t>(total);
        if (afterKey != key) {
            rememberLocked(afterKey, digest);
        }
    }
    saveStore();
    return state;
}

void FileDigestCache::keepingDigestAcrossLinkChange(const std::filesystem::path& file,
                                                    const std::function<void()>& change) {
    loadStoreIfNeeded();
    FileDescriptor descriptor(::open(file.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat before {};
    const bool seen =
        descriptor && ::fstat(descriptor.get(), &before) == 0 && S_ISREG(before.st_mode);
    change();
    struct stat after {};
    if (!seen || ::fstat(descriptor.get(), &after) != 0) {
        return;
    }
    // Only the link count and the status-change time may differ. The two looks at the file bracket
    // the one link call, so a rewrite that hides itself must land within that call.
    struct stat expected = after;
    expected.st_ctim = before.st_ctim;
    if (!sameStatus(before, expected) || before.st_nlink == after.st_nlink) {
        return;
    }
    {
        std::lock_guard lock(mutex_);
        // Kept also for a file not known yet: a read of it under way accepts the new status.
        if (linkedFrom_.size() >= kMaximumEntries) {
            linkedFrom_.erase(linkedFrom_.begin());
        }
        linkedFrom_.insert_or_assign(keyOf(after), keyOf(before));
        const std::vector<Key> lineage = lineageLocked(keyOf(before));
        const auto known = std::find_if(lineage.begin(), lineage.end(),
                                        [&](const Key& state) { return entries_.contains(state); });
        if (known == lineage.end()) {
            return;
        }
        rememberLocked(keyOf(after), entries_.at(*known).sha256);
        // Worth a read of the whole file at the next start.
        unsavedWorth_ += static_cast<std::uint64_t>(after.st_size);
    }
    saveStore();
}

void FileDigestCache::rememberWritten(const std::filesystem::path& file,
                                      const struct stat& afterLastWrite, std::string_view sha256) {
    if (!isDigestText(sha256) || !S_ISREG(afterLastWrite.st_mode)) {
        return;
    }
    loadStoreIfNeeded();
    struct stat now {};
    if (::lstat(file.c_str(), &now) != 0 || !S_ISREG(now.st_mode) || now.st_nlink != 1 ||
        !sameStatus(now, afterLastWrite) || !givesEveryChangeAfterALookANewStatusTime(file)) {
        return;
    }
    {
        std::lock_guard lock(mutex_);
        rememberLocked(keyOf(now), std::string(sha256));
        // Worth a read of the whole file at the next start.
        unsavedWorth_ += static_cast<std::uint64_t>(now.st_size);
    }
    saveStore();
}

std::vector<FileDigestCache::Key> FileDigestCache::lineageLocked(const Key& key) const {
    std::vector<Key> lineage{key};
    while (lineage.size() <= kMaximumLinkSteps) {
        const auto earlier = linkedFrom_.find(lineage.back());
        if (earlier == linkedFrom_.end() ||
            std::find(lineage.begin(), lineage.end(), earlier->second) != lineage.end()) {
            break;
        }
        lineage.push_back(earlier->second);
    }
    return lineage;
}

void FileDigestCache::observeBlocksForTesting(std::function<void()> observer) {
    blockObserver_ = std::move(observer);
}

void FileDigestCache::rememberLocked(const Key& key, std::string sha256) {
    if (!entries_.contains(key) && entries_.size() >= kMaximumEntries) {
        const auto oldest = std::min_element(
            entries_.begin(), entries_.end(), [](const auto& first, const auto& second) {
                return first.second.lastUse < second.second.lastUse;
            });
        entries_.erase(oldest);
    }
    entries_.insert_or_assign(key, Entry{std::move(sha256), ++uses_});
    ++changes_;
}

void FileDigestCache::keepIn(const std::filesystem::path& storeFile) {
    std::lock_guard lock(mutex_);
    storeFile_ = storeFile;
    isStoreLoaded_ = false;
}

// The store is read at the first look, off the window thread, not when it is named.
void FileDigestCache::loadStoreIfNeeded() {
    std::lock_guard loading(loadMutex_);
    {
        std::lock_guard lock(mutex_);
        if (isStoreLoaded_ || storeFile_.empty()) {
            return;
        }
    }
    loadStore();
    std::lock_guard lock(mutex_);
    isStoreLoaded_ = true;
}

// One entry a line after the header: the key's ten numbers, the last use and the digest. Any
// line that does not parse makes the whole file damaged, and none of it is taken.
void FileDigestCache::loadStore() {
    std::filesystem::path storeFile;
    {
        std::lock_guard lock(mutex_);
        storeFile = storeFile_;
    }
    std::string text;
    try {
        text = readFileSafely(storeFile, storeFile.parent_path(), kMaximumStoreBytes);
    } catch (const SafeFileReadFailure& failure) {
        if (failure.reason() != SafeFileReadFailureReason::notFound) {
            log(LogLevel::warning, "support",
                std::string("ignoring the file digest cache: ") + failure.what());
        }
        return;
    }
    std::map<Key, Entry> loaded;
    std::uint64_t latestUse = 0;
    bool damaged = !text.starts_with(std::string(kStoreHeader) + "\n");
    std::size_t position = damaged ? text.size() : kStoreHeader.size() + 1;
    while (!damaged && position < text.size()) {
        const std::size_t end = text.find('\n', position);
        if (end == std::string::npos) {
            damaged = true;
            break;
        }
        const std::vector<std::string_view> fields =
            fieldsOf(std::string_view(text).substr(position, end - position));
        position = end + 1;
        Key key;
        Entry entry;
        damaged = fields.size() != 12 || !parseNumber(fields[0], std::get<0>(key)) ||
                  !parseNumber(fields[1], std::get<1>(key)) ||
                  !parseNumber(fields[2], std::get<2>(key)) ||
                  !parseNumber(fields[3], std::get<3>(key)) ||
                  !parseNumber(fields[4], std::get<4>(key)) ||
                  !parseNumber(fields[5], std::get<5>(key)) ||
                  !parseNumber(fields[6], std::get<6>(key)) ||
                  !parseNumber(fields[7], std::get<7>(key)) ||
                  !parseNumber(fields[8], std::get<8>(key)) ||
                  !parseNumber(fields[9], std::get<9>(key)) ||
                  !parseNumber(fields[10], entry.lastUse) || !isDigestText(fields[11]) ||
                  loaded.size() >= kMaximumEntries;
        if (!damaged) {
            entry.sha256 = std::string(fields[11]);
            latestUse = std::max(latestUse, entry.lastUse);
            loaded.insert_or_assign(key, std::move(entry));
        }
    }
    if (damaged) {
        log(LogLevel::warning, "support", "ignoring a damaged file digest cache");
        return;
    }
    std::lock_guard lock(mutex_);
    for (auto& [key, entry] : loaded) {
        if (entries_.size() >= kMaximumEntries) {
            break;
        }
        entries_.try_emplace(key, std::move(entry));
    }
    uses_ = std::max(uses_, latestUse);
}

std::string FileDigestCache::storeTextLocked() const {
    std::string text(kStoreHeader);
    text += '\n';
    const auto add = [&text](auto number) {
        text += std::to_string(number);
        text += ' ';
    };
    for (const auto& [key, entry] : entries_) {
        std::apply([&](auto... numbers) { (add(numbers), ...); }, key);
        add(entry.lastUse);
        text += entry.sha256;
        text += '\n';
    }
    return text;
}

// Writes the remembered digests after a change; a change made while one thread writes is written
// by that thread's next round, so writers never queue behind each other.
// A round writes the whole store, so it runs only once the digests not written yet stand for more
// bytes of their files than the store holds (or when forced): checking many small files writes
// the store a number of times linear in the bytes read, and a digest that costs more to compute
// again than the store does to write is written at once.
void FileDigestCache::saveStore() {
    std::unique_lock lock(mutex_);
    if (storeFile_.empty() || isSaving_) {
        return;
    }
    isSaving_ = true;
    while (savedChanges_ != changes_ &&
           (isSaveForced_ || unsavedWorth_ >= entries_.size() * kStoreLineBytes)) {
        const std::uint64_t changes = changes_;
        const std::filesystem::path storeFile = storeFile_;
        const std::string text = storeTextLocked();
        unsavedWorth_ = 0;
        isSaveForced_ = false;
        lock.unlock();
        ignoringFailure("support", "keeping file digests for the next start", [&] {
            preparePrivateDirectory(storeFile.parent_path());
            writeFileAtomically(storeFile, text, 0600);
        });
        lock.lock();
        savedChanges_ = changes;
    }
    isSaving_ = false;
}

}  // namespace mirel::support
