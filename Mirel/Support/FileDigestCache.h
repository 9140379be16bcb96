#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

struct stat;

namespace mirel::support {

// What one look at a stored copy found.
enum class FileDigestState {
    matches,     // a regular file of the expected size and SHA-256
    missing,     // nothing there, or a symbolic link, a directory or another non-regular file
    unreadable,  // present, but it cannot be opened or read (permissions, an I/O error)
    changed,     // readable, but of another size or with other bytes than expected
};

// Checks files against the size and SHA-256 they are expected to hold, remembering each digest it
// computed by the file's device, inode, size, modification time, status-change time, owner and
// mode, so that a look at a file nobody touched since opens it but does not read it again. The
// status-change time moves at every write, also one that puts the size and the modification time
// back (`touch -r`), and at every change of owner or mode, so a changed file is never taken as
// known. The path is not part of it: a hard link to the file (a library snapshot's copy) holds
// the same bytes and is not read again either.
//
// Two looks at one unknown file at once read it once: the second waits for the first's digest.
// With a store file (`keepIn`) the digests outlive the process: the file is written atomically
// (see saveNow for when), holds at most kMaximumEntries, and one that cannot be read or parsed
// is ignored as a whole.
//
// Safe to call from any thread at once; never call it on the window thread (a first look reads the
// whole file).
class FileDigestCache {
public:
    // Remembered digests beyond this are forgotten, oldest look first.
    static constexpr std::size_t kMaximumEntries = 4096;
    // A store file larger than this is damaged and ignored.
    static constexpr std::size_t kMaximumStoreBytes = 1 << 20;
    // A file modified (or whose status changed) this recently is read at every look, unless its
    // writer vouched for it (rememberWritten) or its volume gives every change after a look a new
    // status-change time (givesEveryChangeAfterALookANewStatusTime): elsewhere the file system's
    // clock is coarse, so a second write within the same tick could keep every time of its
    // status.
    static constexpr std::chrono::nanoseconds kRecentChangeWindow = std::chrono::seconds(2);
    // About the bytes one entry takes in the store file.
    static constexpr std::size_t kStoreLineBytes = 160;
    // Link changes followed back from a file's status to find what it held before them.
    static constexpr std::size_t kMaximumLinkSteps = 64;
    // The store file's name in the user's cache folder.
    static constexpr const char* kStoreFileName = "file-digests";

    // A cache that starts from, and keeps its digests in, `storeFile` (none when empty).
    // `recentChangeWindow` replaces kRecentChangeWindow where a test cannot wait for it.
    explicit FileDigestCache(const std::filesystem::path& storeFile = {},
                             std::chrono::nanoseconds recentChangeWindow = kRecentChangeWindow);
    // Writes the digests not written yet.
    ~FileDigestCache();
    FileDigestCache(const FileDigestCache&) = delete;
    FileDigestCache& operator=(const FileDigestCache&) = delete;

    // The cache shared by every caller of the process.
    static FileDigestCache& shared();

    // Takes the digests `storeFile` holds (a damaged one is ignored; it is read at the first look,
    // not now) and keeps every later digest there. The application points the shared cache at
    // its cache folder at start.
    void keepIn(const std::filesystem::path& storeFile);

    // `expectedSHA256` is "sha256:" followed by 64 lower-case hexadecimal digits. The file is
    // opened without following a final symbolic link. Throws OperationCancelled when `stop` is
    // requested between blocks (or while it waits for another look's digest of the same file).
    FileDigestState check(const std::filesystem::path& file, std::int64_t expectedByteCount,
                          std::string_view expectedSHA256, std::stop_token stop = {});

    // `check` of the file at `relativePath` below `root`, which must lie inside it below real
    // folders: a path leaving the root, or a folder on the way that is a symbolic link or no
    // directory, makes the copy missing.
    FileDigestState checkInside(const std::filesystem::path& root, std::string_view relativePath,
                                std::int64_t expectedByteCount, std::string_view expectedSHA256,
                                std::stop_token stop = {});

    // Runs `change`, which adds or removes a hard link of the regular file `file` (it names the
    // file before the change), and keeps a digest known for the file across it: a link moves only
    // the file's status-change time. A file whose other status moved meanwhile is not kept.
    // `change`'s failures pass through. A read of the file under way meanwhile (the workspace's
    // check while an export's snapshot links the copy) keeps its verdict as well.
    void keepingDigestAcrossLinkChange(const std::filesystem::path& file,
                                       const std::function<void()>& change);

    // Takes the word of this process, which just wrote `file`, that its bytes have `sha256`
    // ("sha256:" followed by 64 lower-case hexadecimal digits): it hashed exactly the bytes it
    // wrote, flushed them, and took `afterLastWrite` after its last change of the file (from its
    // own descriptor, or its own rename). Kept only when the file at `file` (a final symbolic
    // link not followed) is still that regular file, with that very status and a single link;
    // anything else is left for a read. The recent-change window does not apply: it guards a read
    // that a write in the same clock tick could slip past, and these bytes were written, not read
    // back. Taking the status marks its times as seen, and where the kernel gives the next change
    // of a file whose times were seen a later status-change time (Linux from 6.13 on ext4, XFS,
    // Btrfs and tmpfs), any change after it, by anyone, makes the file read again; elsewhere the
    // word is not taken, and the first look reads the file.
    void rememberWritten(const std::filesystem::path& file, const struct stat& afterLastWrite,
                         std::string_view sha256);

    // For tests: `observer` runs on the reading thread after each block a look reads. Set it
    // before any look.
    void observeBlocksForTesting(std::function<void()> observer);
    // For tests: `judge` replaces givesEveryChangeAfterALookANewStatusTime where a look decides
    // whether a recent file may be remembered. Set it before any look.
    void judgeStatusTimesForTesting(std::function<bool(const std::filesystem::path&)> judge);

    // Writes the store file now with every digest not written yet. A new digest is written at
    // once when its file holds more bytes than the store; the others wait for a later one, for
    // this, or for the cache's end.
    void saveNow();

    // How many times a file's bytes were read to compute a digest (not answered from memory).
    std::size_t hashedFileCount() const;
    // How many bytes those reads took.
    std::uint64_t hashedByteCount() const;

private:
    // Device, inode, size, modification and status-change times (seconds, nanoseconds), owner,
    // group and mode.
    using Key = std::tuple<std::uint64_t, std::uint64_t, std::int64_t, std::int64_t, std::int64_t,
                           std::int64_t, std::int64_t, std::uint32_t, std::uint32_t, std::uint32_t>;
    struct Entry {
        std::string sha256;
        std::uint64_t lastUse = 0;
    };
    // A digest being computed; other looks at the same file wait for it.
    struct Pending {
        bool done = false;
        std::optional<std::string> sha256;
    };

    static Key keyOf(const struct stat& status);
    // `key`, then the states it came from by witnessed link changes, latest first.
    std::vector<Key> lineageLocked(const Key& key) const;
    void rememberLocked(const Key& key, std::string sha256);
    void loadStoreIfNeeded();
    void loadStore();
    void saveStore();
    std::string storeTextLocked() const;

    std::chrono::nanoseconds recentChangeWindow_;
    std::function<bool(const std::filesystem::path&)> statusTimesAreFine_;
    std::mutex loadMutex_;
    mutable std::mutex mutex_;
    std::condition_variable_any pendingDone_;
    std::map<Key, Entry> entries_;
    std::map<Key, std::shared_ptr<Pending>> pending_;
    // The state after a witnessed link change, and the state before it.
    std::map<Key, Key> linkedFrom_;
    std::function<void()> blockObserver_;
    std::uint64_t uses_ = 0;
    std::size_t hashedFileCount_ = 0;
    std::uint64_t hashedByteCount_ = 0;
    std::filesystem::path storeFile_;
    std::uint64_t changes_ = 0;
    std::uint64_t savedChanges_ = 0;
    bool isSaving_ = false;
    bool isSaveForced_ = false;
    // The bytes of the files whose digests are not written yet.
    std::uint64_t unsavedWorth_ = 0;
    bool isStoreLoaded_ = false;
};

// Whether a kernel of `kernelRelease` (uname's) gives the next change of a file whose status was
// looked at a later status-change time than the one seen, however soon the change comes, on a
// volume of statfs type `volumeMagic` mounted as `mountType`: Linux from 6.13 does (multigrain
// timestamps) on ext4, XFS, Btrfs and tmpfs. An ext2 or ext3 mount has ext4's magic number and
// coarse times; elsewhere two changes within one clock tick can share a time. A volume that
// keeps whole seconds (ext4 with 128-byte inodes) gives a file's status-change time
// `statusTimeNanoseconds` of 0, and two changes within one second the same time.
bool givesEveryChangeAfterALookANewStatusTime(std::string_view kernelRelease,
                                              unsigned long volumeMagic, std::string_view mountType,
                                              long statusTimeNanoseconds);

// The same for `file`, by this kernel, its volume's type and the type of its mount.
bool givesEveryChangeAfterALookANewStatusTime(const std::filesystem::path& file);

// The file-system type of the mount of device `deviceMajor`:`deviceMinor` in `mountInfo` (the
// text of /proc/self/mountinfo); empty when no line names it.
std::string mountTypeIn(std::string_view mountInfo, unsigned deviceMajor, unsigned deviceMinor);

}  // namespace mirel::support
