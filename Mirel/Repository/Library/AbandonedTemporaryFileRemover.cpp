#include "Mirel/Repository/Library/AbandonedTemporaryFileRemover.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

#include "Mirel/Support/FileDescriptor.h"
#include "Mirel/Support/UUID.h"

namespace mirel::repository {

namespace {

struct TemporaryName {
    std::string_view prefix;
    std::string_view suffix;
};

constexpr TemporaryName kDocumentTemporary{".project-", ".json.tmp"};
constexpr TemporaryName kReceiptTemporary{".receipt-", ".tmp"};
constexpr std::size_t kUUIDLength = 36;

bool hasTemporaryName(std::string_view name, TemporaryName pattern) {
    return name.size() == pattern.prefix.size() + kUUIDLength + pattern.suffix.size() &&
           name.starts_with(pattern.prefix) && name.ends_with(pattern.suffix) &&
           support::isCanonicalUUID(name.substr(pattern.prefix.size(), kUUIDLength));
}

support::FileDescriptor openFolder(int parent, const char* name) {
    return support::FileDescriptor(
        ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

void removeTemporaryFiles(const support::FileDescriptor& folder, TemporaryName pattern) {
    if (!folder) {
        return;
    }
    DIR* listing = ::fdopendir(::dup(folder.get()));
    if (listing == nullptr) {
        return;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(listing)) {
        if (hasTemporaryName(entry->d_name, pattern)) {
            names.emplace_back(entry->d_name);
        }
    }
    ::closedir(listing);
    for (const std::string& name : names) {
        struct stat status {};
        if (::fstatat(folder.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(status.st_mode) && status.st_uid == ::geteuid()) {
            ::unlinkat(folder.get(), name.c_str(), 0);
        }
    }
}

}  // namespace

void AbandonedTemporaryFileRemover::removeAbandonedTemporaryFiles(
    const std::filesystem::path& package) noexcept {
    try {
        const support::FileDescriptor packageFolder = openFolder(AT_FDCWD, package.c_str());
        if (!packageFolder) {
            return;
        }
        removeTemporaryFiles(packageFolder, kDocumentTemporary);
        const support::FileDescriptor transactions =
            openFolder(packageFolder.get(), ".transactions");
        if (!transactions) {
            return;
        }
        const support::FileDescriptor journal = openFolder(transactions.get(), "scene-v1");
        if (!journal) {
            return;
        }
        removeTemporaryFiles(journal, kReceiptTemporary);
        removeTemporaryFiles(openFolder(journal.get(), "committed"), kReceiptTemporary);
    } catch (...) {
        // Only room is at stake (an allocation failed): the next lock tries again.
    }
}

}  // namespace mirel::repository
