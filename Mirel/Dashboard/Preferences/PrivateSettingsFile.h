#pragma once

#include <cstddef>
#include <exception>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace mirel::dashboard {

// The private-file reader and atomic writer of the two per-user settings stores, and the
// cross-process lock on a separate lock file beside each document. The stores translate the
// neutral fault below into their own failure record with their own sentences.
class PrivateSettingsFileFault : public std::exception {
public:
    enum class Kind {
        // The file failed its checks (owner, links, type, size, mode), empty or oversized content
        // to write, or a file that shrank while read.
        corrupt,
        // An open, read, write, flush, close or rename failed; a lock file failing its checks; an
        // unexpected flock error.
        unavailable,
        // Another process still held the lock five seconds after the first attempt.
        busy,
    };
    PrivateSettingsFileFault(Kind kind, std::string detail);

    Kind kind;
    std::string detail;
    const char* what() const noexcept override { return detail.c_str(); }
};

// Whether a replacement's folder was flushed after the rename.
enum class PrivateFileReplacementOutcome {
    durable,
    // The new content is in place but flushing its folder failed.
    durabilityUnconfirmed,
};

namespace PrivateSettingsFile {

// The file's bytes, or none when it does not exist. It must be a regular, single-link file of
// the current user, 1 to `maximumBytes` long; a mode with owner read and write plus group or
// other bits is tightened to 0600, anything else refused. A symbolic link at the path is
// `unavailable`, not absent.
std::optional<std::string> read(const std::filesystem::path& file, std::size_t maximumBytes);

// Replaces the file atomically: a temporary file named `temporaryPrefix` + lower-case UUID +
// ".tmp" in the same folder (0600, O_EXCL), every byte written, fsync, close, a stop check, rename,
// then the folder's fsync. Empty or oversized content is refused before anything is touched. The
// temporary file is removed on every exit. A requested stop before the rename throws
// support::OperationCancelled and leaves the document untouched.
PrivateFileReplacementOutcome replace(const std::filesystem::path& file, std::string_view bytes,
                                      std::size_t maximumBytes, std::string_view temporaryPrefix,
                                      std::stop_token stop = {});

// Opens (creating it 0600 on first use) and checks the lock file: owned by the user, one link,
// regular; its mode is reset to 0600. Returns the open descriptor, not yet locked.
int openValidatedLock(const std::filesystem::path& lockFile);

// Takes the lock with non-blocking flock attempts every 10 ms for at most 5 seconds on a
// monotonic clock (`busy` after that). A requested stop ends the wait at once with
// support::OperationCancelled. The caller closes the descriptor when this throws.
void waitToAcquire(int descriptor, bool exclusive, std::stop_token stop = {});

// Prepares one private settings folder: created with mode 0700 when missing (no parents; a
// folder another process made meanwhile is accepted), then it must be a real directory of this
// user with no symbolic link on its path, and its mode is set to 0700. Faults are `unavailable`.
void prepareDirectory(const std::filesystem::path& folder);

// Unlocks and closes a descriptor returned by openValidatedLock.
void release(int descriptor) noexcept;

// A held lock that is released when it goes out of scope.
class Lock {
public:
    // Opens, checks and waits for the lock; the descriptor is closed again when waiting fails.
    Lock(const std::filesystem::path& lockFile, bool exclusive, std::stop_token stop = {});
    ~Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

private:
    int descriptor_ = -1;
};

}  // namespace PrivateSettingsFile

}  // namespace mirel::dashboard
