/*
 * Puts a staged item in place with renameat2, relative to open folder descriptors, and turns what
 * went wrong into a conflict or a system error. openCheckedFolder supplies a descriptor whose
 * identity has been compared; moveOntoAbsentName then serves a free name and exchangeWithExisting
 * a taken one. The kernel does the rename in one step, so a change made by someone else shows up
 * as an error code or as a wrong identity after the swap. flushFolder makes the folder's new
 * entries durable afterwards.
 */
#include "Mirel/Render/Transactions/StagedItemInstallation.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "Mirel/Render/Transactions/RenderOutputDestinationValidator.h"
#include "Mirel/Render/Transactions/RenderOutputTransaction.h"
#include "Mirel/Support/FileOperationFaults.h"

namespace mirel::render::StagedItemInstallation {
namespace {

using support::FileOperationFaultInjector;
using support::FileOperationStep;

// Answers 0 or an errno value instead of throwing, since callers treat some codes as conflicts. An
// injected fault is returned without any rename taking place.
int renameEntry(const support::FileDescriptor& from, const std::string& fromName,
                const support::FileDescriptor& to, const std::string& toName, unsigned flags) {
    if (const int injected = FileOperationFaultInjector::consult(FileOperationStep::rename)) {
        return injected;
    }
    return ::renameat2(from.get(), fromName.c_str(), to.get(), toName.c_str(), flags) == 0 ? 0
                                                                                           : errno;
}

FileIdentity identityOf(const struct stat& status) {
    // Device and inode together name a file; an inode number alone can recur on another file
    // system.
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

}  // namespace

support::FileDescriptor openCheckedFolder(const std::filesystem::path& path,
                                          const FileIdentity& expected) {
    support::FileDescriptor folder(
        ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat status {};
    // The identity is read from the open descriptor, not from the path, so the folder compared is
    // the very one later renames use.
    if (!folder || ::fstat(folder.get(), &status) != 0 || identityOf(status) != expected) {
        throw RenderOutputDestinationValidator::destinationUnavailableFailure();
    }
    return folder;
}

std::optional<FileIdentity> identityAt(const support::FileDescriptor& folder,
                                       const std::string& name) {
    struct stat status {};
    if (::fstatat(folder.get(), name.c_str(), &status, 0) != 0) {
        return std::nullopt;
    }
    return identityOf(status);
}

void moveOntoAbsentName(const support::FileDescriptor& stagingFolder, const std::string& stagedName,
                        const support::FileDescriptor& destinationFolder, const std::string& name) {
    // RENAME_NOREPLACE joins the test for absence and the move in one step; a separate test
    // beforehand would leave a gap in which another item could appear and be overwritten.
    const int error =
        renameEntry(stagingFolder, stagedName, destinationFolder, name, RENAME_NOREPLACE);
    if (error == EEXIST || error == ENOTEMPTY) {
        throw RenderOutputTransaction::destinationConflictFailure();
    }
    if (error != 0) {
        throw std::system_error(error, std::generic_category(), "rename " + stagedName);
    }
}

void exchangeWithExisting(const support::FileDescriptor& stagingFolder,
                          const std::string& stagedName,
                          const support::FileDescriptor& destinationFolder, const std::string& name,
                          const FileIdentity& expected, bool replaceableByRename) {
    int error = renameEntry(stagingFolder, stagedName, destinationFolder, name, RENAME_EXCHANGE);
    // EINVAL is how a file system refuses the exchange flag. When the item is not replaceable by
    // rename, the code falls through and is thrown as a system error below.
    if (error == EINVAL && replaceableByRename) {
        // A file system without exchange: a plain rename also replaces a file in one step, but
        // leaves nothing behind to check, so the identity is checked right before it.
        if (identityAt(destinationFolder, name) != expected) {
            throw RenderOutputTransaction::destinationConflictFailure();
        }
        error = renameEntry(stagingFolder, stagedName, destinationFolder, name, 0);
        if (error != 0) {
            throw std::system_error(error, std::generic_category(), "rename " + stagedName);
        }
        return;
    }
    if (error == ENOENT) {
        // The item vanished after the last check.
        throw RenderOutputTransaction::destinationConflictFailure();
    }
    if (error != 0) {
        throw std::system_error(error, std::generic_category(), "exchange " + stagedName);
    }
    // After the swap the replaced item bears the staged name, so it is looked up in the staging
    // folder. If {1, 42} was expected and {1, 77} is found, the destination changed after the last
    // check. The swap back calls renameat2 directly, so fault injection does not touch it.
    struct stat replaced {};
    if (::fstatat(stagingFolder.get(), stagedName.c_str(), &replaced, AT_SYMLINK_NOFOLLOW) != 0 ||
        identityOf(replaced) != expected) {
        // Someone else's item was swapped out: put it back where it was.
        ::renameat2(stagingFolder.get(), stagedName.c_str(), destinationFolder.get(), name.c_str(),
                    RENAME_EXCHANGE);
        throw RenderOutputTransaction::destinationConflictFailure();
    }
}

void flushFolder(const support::FileDescriptor& folder) noexcept {
    // Repeats only when a signal interrupted the flush; another error ends the loop.
    while (::fsync(folder.get()) != 0 && errno == EINTR) {
    }
}

}  // namespace mirel::render::StagedItemInstallation
