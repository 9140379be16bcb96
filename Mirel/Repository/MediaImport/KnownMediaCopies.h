#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace mirel::repository {

// The media copies this process wrote and hashed, remembered by file identity, so that a later
// check of the same unchanged file can compare its recorded size and digest with what the copy
// computed instead of reading the file again.
//
// A file is the remembered copy when its device, inode, owner, mode, size, modification time and
// status-change time all equal what was recorded. Writing to the file, truncating it, changing
// its owner or mode, or replacing it changes one of them (the status-change time cannot be set
// from user space), so a match proves the bytes are those that were hashed, to the resolution of
// the file system's timestamps (the same test the hashing itself uses to see that a file did not
// change while it was read). A file that does not match is read and hashed as before.
// Thread-safe; at most 64 copies are remembered, the oldest forgotten first.
namespace KnownMediaCopies {

// The file whose status is `status` holds `byteCount` bytes with digest `sha256` ("sha256:" and
// 64 lower-case hexadecimal digits).
void remember(const struct stat& status, std::int64_t byteCount, std::string_view sha256);

// Whether `status` is a remembered copy of `byteCount` bytes with digest `sha256`.
bool holds(const struct stat& status, std::int64_t byteCount, std::string_view sha256);
// The same for the entry at `path` itself (a symbolic link there is never a copy).
bool holdsAt(const std::filesystem::path& path, std::int64_t byteCount, std::string_view sha256);

// The remembered copy `before` was renamed by this process and now shows `after` (a rename sets
// the status-change time). Carried over only when `after` is the same inode with the same owner,
// mode, size and modification time, so that no write can have slipped in between.
void moved(const struct stat& before, const struct stat& after);

// The file `status` describes was removed: its inode may be reused.
void forget(const struct stat& status);

}  // namespace KnownMediaCopies

}  // namespace mirel::repository
