#pragma once

#include <filesystem>

namespace mirel::repository {

// Moves a file or folder to the user's trash, where it can still be restored. Never overwrites
// anything already in the trash. Throws support::FileOperationFailure when the item cannot be
// moved; the item is then where it was.
class ProjectTrashing {
public:
    virtual ~ProjectTrashing() = default;
    virtual void moveToTrash(const std::filesystem::path& item) = 0;
};

}  // namespace mirel::repository
