#pragma once

#include <sys/types.h>

#include <filesystem>
#include <stop_token>
#include <string_view>

namespace mirel::support {

// Replaces `destination` with `bytes` so that readers see either the old or the new content:
// temporary file in the same folder, write, fsync, rename, fsync the folder (see
// StagedFileReplacement). `mode` is applied exactly, whatever the process's umask. On failure
// (FileOperationFailure) or cancellation before the rename (OperationCancelled) the destination
// is left as it was and no temporary file remains.
void writeFileAtomically(const std::filesystem::path& destination, std::string_view bytes,
                         mode_t mode = 0644, std::stop_token stop = {});

// Renames `from` to `to`, failing with EEXIST when anything, an empty folder included, exists at
// `to`. Throws FileOperationFailure (step rename, path `to`).
void renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);

// Flushes a folder's entries to stable storage. Throws FileOperationFailure.
void fsyncDirectory(const std::filesystem::path& directory);

}  // namespace mirel::support
