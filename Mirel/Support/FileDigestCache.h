#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <tuple>

namespace mirel::support {

// What one look at a stored copy found.
enum class FileDigestState {
    matches,     // a regular file of the expected size and SHA-256
    missing,     // nothing there, or a symbolic link, a directory or another non-regular file
    unreadable,  // present, but it cannot be opened or read (permissions, an I/O error)
    changed,     // readable, but of another size or with other bytes than expected
};

// Checks files against the size and SHA-256 they are expected to hold, remembering each digest it
// computed by the file's device, inode, size and modification time, so that a look at a file
// nobody touched since opens it but does not read it again. The path is not part of it: a hard
// link to the file (a library snapshot's copy) holds the same bytes and is not read again either.
// Safe to call from any thread at once; never call it on the window thread (a first look reads the
// whole file).
class FileDigestCache {
public:
    // Remembered digests beyond this are forgotten, oldest look first.
    static constexpr std::size_t kMaximumEntries = 4096;
    // A file modified this recently is read at every look: the file system's clock is coarse, so
    // a second write within the same tick could keep its size and modification time.
    static constexpr std::int64_t kRecentModificationSeconds = 2;

    // The cache shared by every caller of the process.
    static FileDigestCache& shared();

    // `expectedSHA256` is "sha256:" followed by 64 lower-case hexadecimal digits. The file is
    // opened without following a final symbolic link. Throws OperationCancelled when `stop` is
    // requested between blocks.
    FileDigestState check(const std::filesystem::path& file, std::int64_t expectedByteCount,
                          std::string_view expectedSHA256, std::stop_token stop = {});

    // `check` of the file at `relativePath` below `root`, which must lie inside it below real
    // folders: a path leaving the root, or a folder on the way that is a symbolic link or no
    // directory, makes the copy missing.
    FileDigestState checkInside(const std::filesystem::path& root, std::string_view relativePath,
                                std::int64_t expectedByteCount, std::string_view expectedSHA256,
                                std::stop_token stop = {});

    // How many times a file's bytes were read to compute a digest (not answered from memory).
    std::size_t hashedFileCount() const;

private:
    using Key = std::tuple<std::uint64_t, std::uint64_t, std::int64_t, std::int64_t, std::int64_t>;
    struct Entry {
        std::string sha256;
        std::uint64_t lastUse = 0;
    };

    mutable std::mutex mutex_;
    std::map<Key, Entry> entries_;
    std::uint64_t uses_ = 0;
    std::size_t hashedFileCount_ = 0;
};

}  // namespace mirel::support
