/*
 * Creates folders with mode 0700 and checks that they are private to the effective user. prepare
 * makes or repairs a folder and ends with isPrivate, which only inspects, so both apply the same
 * final rule.
 */
#include "Mirel/Render/Jobs/RenderPrivateDirectory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "Mirel/Support/FileOperationFailure.h"

namespace mirel::render::RenderPrivateDirectory {
namespace {

using support::FileOperationFailure;
using support::FileOperationStep;

void makeDirectory(const std::filesystem::path& directory) {
    // An existing entry is accepted here, whatever it is; prepare inspects the target afterwards.
    if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) {
        throw FileOperationFailure(FileOperationStep::createDirectory, directory, errno);
    }
}

}  // namespace

void prepare(const std::filesystem::path& directory, bool createParents) {
    const std::filesystem::path target = directory.lexically_normal();
    if (createParents) {
        std::filesystem::path partial;
        // Walks from the root down: for /a/b/c it looks at /, /a and /a/b. Existing parents keep
        // their mode; only missing ones are created.
        for (const auto& component : target.parent_path()) {
            partial /= component;
            struct stat status {};
            if (::lstat(partial.c_str(), &status) != 0) {
                if (errno != ENOENT) {
                    throw FileOperationFailure(FileOperationStep::inspect, partial, errno);
                }
                makeDirectory(partial);
            }
        }
    }
    makeDirectory(target);
    struct stat status {};
    if (::lstat(target.c_str(), &status) != 0) {
        throw FileOperationFailure(FileOperationStep::inspect, target, errno);
    }
    // Checked before chmod, so a plain file or another user's folder is refused with its mode
    // unchanged.
    if (!S_ISDIR(status.st_mode) || status.st_uid != ::geteuid()) {
        throw FileOperationFailure(FileOperationStep::inspect, target, EPERM,
                                   "not a private folder of this user");
    }
    // The umask can narrow the mode given to mkdir, and an existing folder may have any mode; this
    // sets exactly 0700.
    if (::chmod(target.c_str(), 0700) != 0) {
        throw FileOperationFailure(FileOperationStep::setPermissions, target, errno);
    }
    // Covers what the checks above don't, such as a relative path or a symbolic link among the
    // parents.
    if (!isPrivate(target)) {
        throw FileOperationFailure(FileOperationStep::inspect, target, EPERM,
                                   "not a private folder of this user");
    }
}

bool isPrivate(const std::filesystem::path& directory) {
    const std::filesystem::path target = directory.lexically_normal();
    if (!target.is_absolute()) {
        return false;
    }
    std::filesystem::path partial;
    for (const auto& component : target) {
        partial /= component;
        struct stat status {};
        if (::lstat(partial.c_str(), &status) != 0 || S_ISLNK(status.st_mode)) {
            return false;
        }
    }
    struct stat status {};
    if (::lstat(target.c_str(), &status) != 0) {
        return false;
    }
    // The mask 07777 includes the setuid, setgid and sticky bits, so 02700 fails just as 0750
    // does.
    return S_ISDIR(status.st_mode) && status.st_uid == ::geteuid() &&
           (status.st_mode & 07777) == 0700;
}

}  // namespace mirel::render::RenderPrivateDirectory
