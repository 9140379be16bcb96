#pragma once

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>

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
// project's own package in the library is verified and reported as that project, without a lock
// or a write; one in the library under another folder name is copied in like any other, and in a
// library that cannot be written is refused as a renamed package.
//
// A background or audio copy of at least `deferredCopyBytes` is not copied on the way to the
// result: the new package lists it and DeferredImportCopies::shared() puts it in place once the
// package is in the library, so that the project opens while its big recordings are copied (they
// show as missing until they land, and stay missing when their bytes turn out other than their
// records claim or their source changed while it was read).
class ProjectCopyImporter final : public scene::ProjectCopyImporting {
public:
    static constexpr std::int64_t kDeferredCopyBytes = 64LL << 20;

    ProjectCopyImporter(const ProjectLibraryLayout& layout, const ProjectLockManager& locks,
                        const RequestReceiptStore& receipts, const ProjectMediaFileCheck& media,
                        const StagedPackageCreator& creator,
                        std::int64_t deferredCopyBytes = kDeferredCopyBytes);

    // Every failure leaves as a ProjectOperationFailure of the repository's mapping.
    scene::ProjectCreationResult importProjectCopy(
        const scene::ImportMirelProjectCopyPersistenceRequest& request,
        std::stop_token stop) override;

private:
    struct AuthorizedSource;
    // Reads the source again and refuses it when it is no longer the package the preflight saw;
    // with `keepsChangedOwnPackage`, a project's own package in the library is taken as it lies
    // now all the same, since it opens in place and nothing of it is copied.
    AuthorizedSource authorizedSource(
        const scene::ImportMirelProjectCopyPersistenceRequest& request,
        bool keepsChangedOwnPackage = false) const;
    // Whether the source lies directly in the library's root, whatever its folder's name.
    bool isInLibraryRoot(const AuthorizedSource& source) const;
    // Whether it lies there under its project's own folder name.
    bool isOwnLibraryPackage(const AuthorizedSource& source) const;
    // The result for a source that is its project's own package in the library, opened in place.
    std::optional<scene::ProjectCreationResult> libraryPackageInPlace(
        const AuthorizedSource& source, const std::string& requestID) const;
    scene::ProjectCreationResult importWhileLocked(
        const scene::ImportMirelProjectCopyPersistenceRequest& request, std::stop_token stop) const;

    const ProjectLibraryLayout& layout_;
    const ProjectLockManager& locks_;
    const RequestReceiptStore& receipts_;
    const ProjectMediaFileCheck& media_;
    const StagedPackageCreator& creator_;
    std::int64_t deferredCopyBytes_;
};

}  // namespace mirel::repository
