#pragma once

#include <filesystem>

namespace mirel::repository {

// Removes the staged media copies that interrupted imports left in a package. Runs inside every
// project mutation lock, after recovery and before the operation.
class OrphanedMediaStagingCleaning {
public:
    virtual ~OrphanedMediaStagingCleaning() = default;
    // Throws ProjectOperationFailure when the staging folder is not as expected.
    virtual void cleanupOrphanedStaging(const std::filesystem::path& package) = 0;
};

}  // namespace mirel::repository
