#pragma once

#include <stop_token>

#include "Mirel/Scene/Library/ProjectCopyImporting.h"

namespace mirel::repository {

class ProjectLibraryLayout;
class ProjectLockManager;
class ProjectMediaFileCheck;
class RequestReceiptStore;
class StagedPackageCreator;

// Brings a package picked anywhere on disk into the library as a new project: verifies it is
// still the package the preflight saw (document digest and devices), checks every file its
// assets list names, gives the copy a fresh identity, name and dates, and creates it by staged
// creation under the request's receipt, so a repeated request returns its first result. A
// package that already lies directly in the library is verified and reported as that project.
class ProjectCopyImporter final : public scene::ProjectCopyImporting {
public:
    ProjectCopyImporter(const ProjectLibraryLayout& layout, const ProjectLockManager& locks,
                        const RequestReceiptStore& receipts, const ProjectMediaFileCheck& media,
                        const StagedPackageCreator& creator);

    // Every failure leaves as a ProjectOperationFailure of the repository's mapping.
    scene::ProjectCreationResult importProjectCopy(
        const scene::ImportMirelProjectCopyPersistenceRequest& request,
        std::stop_token stop) override;

private:
    scene::ProjectCreationResult importWhileLocked(
        const scene::ImportMirelProjectCopyPersistenceRequest& request, std::stop_token stop) const;

    const ProjectLibraryLayout& layout_;
    const ProjectLockManager& locks_;
    const RequestReceiptStore& receipts_;
    const ProjectMediaFileCheck& media_;
    const StagedPackageCreator& creator_;
};

}  // namespace mirel::repository
