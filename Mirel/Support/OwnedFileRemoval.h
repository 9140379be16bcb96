#pragma once

#include <functional>
#include <string_view>

#include "Mirel/Support/FileDescriptor.h"

namespace mirel::support {

// `name` in the folder `parent` (a descriptor, or AT_FDCWD for a path), opened as a folder
// without following a link; closed when it is not one or cannot be opened.
FileDescriptor openFolderNoFollow(int parent, const char* name) noexcept;

// Removes the regular files (never links or folders) owned by the effective user directly in the
// open folder whose names `matches` accepts. The caller must know that nothing still uses them.
// Never fails: what cannot be listed or removed stays.
void removeOwnedFilesMatching(const FileDescriptor& folder,
                              const std::function<bool(std::string_view)>& matches) noexcept;

}  // namespace mirel::support
