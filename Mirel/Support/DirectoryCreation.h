#pragma once

#include <filesystem>

namespace mirel::support {

// Creates the one folder `folder` (its parent must exist) with mode 0777 less the umask; a folder
// that already exists is left as it is. An injected fault or any other failure throws
// FileOperationFailure for the createDirectory step.
void createDirectoryUnlessPresent(const std::filesystem::path& folder);

}  // namespace mirel::support
