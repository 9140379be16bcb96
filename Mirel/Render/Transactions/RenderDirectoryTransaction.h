#pragma once

#include <filesystem>
#include <optional>

#include "Mirel/Render/Transactions/FileIdentity.h"
#include "Mirel/Render/Transactions/RenderStagingJournal.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"

namespace mirel::render {

// An image-sequence output: a folder staged as a hidden sibling of its destination
// (".<name>.mirel-sequence-<UUID>") and renamed into place in one step, or swapped with the
// folder that stood there at opening when replacing is allowed. The identities of the package,
// the parent folder and an existing destination taken at opening are compared at commit.
class RenderDirectoryTransaction {
public:
    // Throws destination-unavailable, package-denied, destination-conflict or the system's error
    // creating the staging folder.
    RenderDirectoryTransaction(const std::filesystem::path& destination,
                               const std::filesystem::path& projectURL, bool allowsOverwrite);

    // Returns the destination folder. A failure leaves the destination untouched and the staging
    // folder in place for `discard()`.
    std::filesystem::path commit();
    // Removes the staging folder with everything in it; quietly nothing when it is gone already.
    void discard();

    // "permission_denied", retryable: the destination lies in or is the project package.
    static scene::ProjectOperationFailure packageDeniedFailure();

    const std::filesystem::path& destinationURL() const { return destinationURL_; }
    const std::filesystem::path& stagedURL() const { return stagedURL_; }
    const std::filesystem::path& projectURL() const { return projectURL_; }
    bool allowsOverwrite() const { return allowsOverwrite_; }

private:
    std::filesystem::path destinationURL_;
    std::filesystem::path stagedURL_;
    std::filesystem::path projectURL_;
    FileIdentity parentIdentity_;
    FileIdentity packageIdentity_;
    std::optional<FileIdentity> destinationIdentity_;
    RenderStagingJournal::Claim stagingClaim_;
    bool allowsOverwrite_ = false;
};

}  // namespace mirel::render
