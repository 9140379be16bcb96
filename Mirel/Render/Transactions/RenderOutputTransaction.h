#pragma once

#include <filesystem>
#include <optional>

#include "Mirel/Render/Transactions/FileIdentity.h"
#include "Mirel/Render/Transactions/RenderStagingJournal.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"

namespace mirel::render {

// A one-file output (still, movie, web animation) staged beside its destination and moved into
// place in one step. Opening checks the destination and creates a private staging folder in the
// destination's folder (so the final move is a rename within one volume); the caller writes
// `stagedURL()`, then commits exactly once, or discards on any failure. The identities of the
// package, the parent folder and an existing destination taken at opening are compared again at
// commit: whatever changed in between fails the commit and leaves the destination as it was.
class RenderOutputTransaction {
public:
    // Throws destination-unavailable, project-unavailable, package-denied, destination-conflict
    // (an item exists and may not be replaced) or the system's error creating the folder.
    RenderOutputTransaction(const std::filesystem::path& destination,
                            const std::filesystem::path& projectURL, bool allowsOverwrite);

    // Moves the staged file onto an absent name, or swaps it with the file that was there at
    // opening (which is then removed), and removes the staging folder. Returns the canonical
    // destination. A failure leaves the destination untouched and the staging folder in place.
    std::filesystem::path commit();
    // Removes the staging folder and everything in it.
    void discard();

    // "destination_conflict", retryable.
    static scene::ProjectOperationFailure destinationConflictFailure();

    const std::filesystem::path& destinationURL() const { return destinationURL_; }
    const std::filesystem::path& stagedURL() const { return stagedURL_; }
    const std::filesystem::path& stagingDirectoryURL() const { return stagingDirectoryURL_; }
    bool allowsOverwrite() const { return allowsOverwrite_; }

private:
    void install();

    std::filesystem::path destinationURL_;
    std::filesystem::path stagedURL_;
    bool allowsOverwrite_ = false;
    std::filesystem::path projectURL_;
    std::filesystem::path stagingDirectoryURL_;
    FileIdentity stagingDirectoryIdentity_;
    FileIdentity packageIdentity_;
    FileIdentity parentIdentity_;
    std::optional<FileIdentity> destinationIdentity_;
    RenderStagingJournal::Claim stagingClaim_;
};

}  // namespace mirel::render
