#include "Mirel/Support/OwnedFileRemoval.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace mirel::support {

FileDescriptor openFolderNoFollow(int parent, const char* name) noexcept {
    return FileDescriptor(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

void removeOwnedFilesMatching(const FileDescriptor& folder,
                              const std::function<bool(std::string_view)>& matches) noexcept {
    if (!folder) {
        return;
    }
    try {
        DIR* listing = ::fdopendir(::dup(folder.get()));
        if (listing == nullptr) {
            return;
        }
        // Listed first, removed afterwards: removing while reading may skip entries.
        std::vector<std::string> names;
        try {
            while (const dirent* entry = ::readdir(listing)) {
                if (matches(entry->d_name)) {
                    names.emplace_back(entry->d_name);
                }
            }
        } catch (...) {
            ::closedir(listing);
            return;
        }
        ::closedir(listing);
        for (const std::string& name : names) {
            struct stat status {};
            if (::fstatat(folder.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISREG(status.st_mode) && status.st_uid == ::geteuid()) {
                ::unlinkat(folder.get(), name.c_str(), 0);
            }
        }
    } catch (...) {
        // Only an allocation can fail here; the files stay.
    }
}

}  // namespace mirel::support
