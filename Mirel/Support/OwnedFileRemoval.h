#pragma once

#include <sys/types.h>

#include <functional>
#include <string_view>

#include "Mirel/Support/FileDescriptor.h"

namespace mirel::support {

// `name` in the folder `parent` (a descriptor, or AT_FDCWD for a path), opened as a folder
// without following a link; closed when it is not one or cannot be opened.
FileDescriptor openFolderNoFollow(int parent, const char* name) noexcept;

// Creates `name` in the open folder `folder` exclusively (never through a link), opened for
// writing, and takes an exclusive flock on it before returning, so that a sweep by
// removeUnheldOwnedFilesMatching leaves it for as long as this descriptor or a duplicate of it
// stays open; the lock goes with the process, so the file of a writer that ended is swept.
// Returns a closed descriptor with errno set when the file cannot be created, or EAGAIN when a
// sweep took the new file before its lock was taken (the caller tries another name). On a file
// system without flock the file is returned unheld; no sweep can lock it there either.
FileDescriptor createHeldFile(int folder, const char* name, mode_t mode) noexcept;

// Removes the regular files (never links or folders) owned by the effective user directly in the
// open folder whose names `matches` accepts and whose lock can be taken without waiting: a file
// a live writer holds (createHeldFile) stays, and so does one that cannot be locked at all.
// Never fails: what cannot be listed, locked or removed stays.
void removeUnheldOwnedFilesMatching(const FileDescriptor& folder,
                                    const std::function<bool(std::string_view)>& matches) noexcept;

}  // namespace mirel::support
