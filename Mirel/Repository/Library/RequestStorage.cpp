/*
 * Turns a request identifier into a file name and prepares the folder such files live in.
 * requestDirectory walks down from the library root, has ensureRealDirectory vet or create each
 * level, and then checks the resolved path as a whole. No state is kept between calls, so the
 * folders are examined again each time.
 */
#include "Mirel/Repository/Library/RequestStorage.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "Mirel/Repository/Library/ProjectLibraryLayout.h"
#include "Mirel/Repository/Library/RepositoryFailures.h"
#include "Mirel/Support/DirectoryCreation.h"
#include "Mirel/Support/FileOperationFailure.h"
#include "Mirel/Support/SHA256.h"

namespace mirel::repository::RequestStorage {

namespace fs = std::filesystem;

std::string requestStorageKey(std::string_view requestID) {
    return support::sha256Hex(requestID);
}

std::string requestFileName(std::string_view requestID, std::string_view extension) {
    return "request_" + requestStorageKey(requestID) + std::string(extension);
}

namespace {

void ensureRealDirectory(const fs::path& folder) {
    struct stat status {};
    if (::lstat(folder.c_str(), &status) != 0) {
        if (errno != ENOENT) {
            throw support::FileOperationFailure(support::FileOperationStep::inspect, folder, errno);
        }
        support::createDirectoryUnlessPresent(folder);
        // The second lstat is needed because the creation step accepts something already present:
        // what stands here now may have come from another process.
        if (::lstat(folder.c_str(), &status) != 0) {
            throw support::FileOperationFailure(support::FileOperationStep::inspect, folder, errno);
        }
    }
    if (!S_ISDIR(status.st_mode) || status.st_uid != ::geteuid()) {
        throw RepositoryFailures::requestRecordsUnsafe();
    }
}

}  // namespace

fs::path requestDirectory(const ProjectLibraryLayout& layout, std::string_view name) {
    const fs::path relative = fs::path(name).lexically_normal();
    if (!ProjectLibraryLayout::isSafeRelativePath(relative.string())) {
        throw RepositoryFailures::requestRecordsUnsafe();
    }
    fs::path folder = layout.rootURL();
    // For ".requests/v2" this handles ".requests" before "v2", so a level is created only inside a
    // parent already found to be a real directory owned by the effective user.
    for (const fs::path& piece : relative) {
        if (piece.empty() || piece == ".") {
            continue;
        }
        folder /= piece;
        ensureRealDirectory(folder);
    }
    const fs::path resolved = ProjectLibraryLayout::resolvingSymlinks(folder);
    if (!ProjectLibraryLayout::isDescendant(resolved, layout.rootURL())) {
        throw RepositoryFailures::requestRecordsUnsafe();
    }
    return resolved;
}

}  // namespace mirel::repository::RequestStorage
