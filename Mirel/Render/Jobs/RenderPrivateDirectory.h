#pragma once

#include <filesystem>

namespace mirel::render {

// The private folders of render jobs, managed outputs and authorised output records.
namespace RenderPrivateDirectory {
// Creates a missing folder (and, when `createParents`, its missing parents) with mode 0700, sets
// an existing one back to 0700, then checks it. Throws FileOperationFailure.
void prepare(const std::filesystem::path& directory, bool createParents);
// True for a real folder of the effective user with mode exactly 0700 and no symbolic link
// anywhere along its absolute path.
bool isPrivate(const std::filesystem::path& directory);
}  // namespace RenderPrivateDirectory

}  // namespace mirel::render
