/*
 * Replaces files, renames without overwriting and flushes folders, turning each failed system call
 * here into a FileOperationFailure that names its step and path. A fault-injection check precedes
 * each of these calls, so a chosen step can be made to fail before it runs.
 */
#include "Mirel/Support/AtomicFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "Mirel/Support/FileDescriptor.h"
#include "Mirel/Support/FileOperationFailure.h"
#include "Mirel/Support/FileSystemCalls.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Support/StagedFileReplacement.h"

namespace mirel::support {

void writeFileAtomically(const std::filesystem::path& destination, std::string_view bytes,
                         mode_t mode, std::stop_token stop) {
    throwIfCancelled(stop);
    StagedFileReplacement staged = StagedFileReplacement::stage(destination, bytes, mode);
    // The last point where a stop takes effect: commit gets no token, so a later request no longer
    // holds back the replacement.
    throwIfCancelled(stop);
    staged.commit();
}

void renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
    detail::throwIfFaultInjected(FileOperationStep::rename, to);
    // RENAME_NOREPLACE has the kernel check and rename in one step, so a `to` that another process
    // creates meanwhile is not overwritten.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
        throw FileOperationFailure(FileOperationStep::rename, to, errno,
                                   "renaming " + from.string());
    }
}

void fsyncDirectory(const std::filesystem::path& directory) {
    detail::throwIfFaultInjected(FileOperationStep::open, directory);
    FileDescriptor descriptor(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!descriptor) {
        throw FileOperationFailure(FileOperationStep::open, directory, errno);
    }
    detail::throwIfFaultInjected(FileOperationStep::fsyncDirectory, directory);
    if (const int error = detail::fsyncRetrying(descriptor.get())) {
        throw FileOperationFailure(FileOperationStep::fsyncDirectory, directory, error);
    }
}

}  // namespace mirel::support
