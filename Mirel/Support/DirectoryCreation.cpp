/*
 * Makes one folder by calling mkdir without looking first, so a folder that another process
 * creates at the same moment counts as success, not failure.
 */
#include "Mirel/Support/DirectoryCreation.h"

#include <sys/stat.h>

#include <cerrno>

#include "Mirel/Support/FileOperationFailure.h"
#include "Mirel/Support/FileSystemCalls.h"

namespace mirel::support {

void createDirectoryUnlessPresent(const std::filesystem::path& folder) {
    detail::throwIfFaultInjected(FileOperationStep::createDirectory, folder);
    if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
        throw FileOperationFailure(FileOperationStep::createDirectory, folder, errno);
    }
}

}  // namespace mirel::support
