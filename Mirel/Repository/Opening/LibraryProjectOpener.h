#pragma once

#include <filesystem>
#include <functional>
#include <stop_token>
#include <vector>

#include "Mirel/Scene/Project/OpenLibraryProjectRequest.h"
#include "Mirel/Scene/Project/OpenLibraryProjectResult.h"

namespace mirel::repository {

class ProjectLibraryLayout;
class ProjectLockManager;
class ProjectDocumentStore;
class ProjectMediaFileCheck;
class LibraryProjectMigrating;

// Opens a library project: proves that the package is that project's package inside the library
// root (real folders, the package's parent is the root by file identity), reads and fully
// validates its document through the safe read, checks the expected revision and the media
// files, and runs the one-time migrations.
class LibraryProjectOpener {
public:
    LibraryProjectOpener(const ProjectLibraryLayout& layout, const ProjectLockManager& locks,
                         const ProjectDocumentStore& documents, const ProjectMediaFileCheck& media);

    // Migrations run in the order added; none is registered by default.
    void addMigration(LibraryProjectMigrating& migration);

    // Runs after each open, still under the mutation lock, with the opened document and the
    // package: the repository sweeps media copies nothing refers to. Its failures are ignored.
    using OpenedProjectSweep =
        std::function<void(const scene::SceneDocument&, const std::filesystem::path&)>;
    void setOpenedProjectSweep(OpenedProjectSweep sweep);

    // Validates the request, takes the project's mutation lock and opens with migrations. Every
    // failure leaves as the ProjectOperationFailure of the opening's mapping.
    scene::OpenLibraryProjectResult openLibraryProject(
        const scene::OpenLibraryProjectRequest& request, std::stop_token stop) const;

    // The validating core; the caller holds the project's mutation lock or a snapshot lock. With
    // `runsMigrations` false nothing is written. Throws unmapped errors.
    scene::OpenLibraryProjectResult openValidatedLibraryProject(
        const scene::OpenLibraryProjectRequest& request, bool runsMigrations,
        std::stop_token stop) const;

    // Whether an earlier release created the project blank with the old 1600 by 1200 canvas:
    // ".requests/<projectID>.json" is a creation receipt of kind create_blank for this project
    // with that canvas. Every read or decoding problem is false.
    bool isLocallyCreatedBlankProject(const scene::SceneDocument& document) const;

private:
    const ProjectLibraryLayout& layout_;
    const ProjectLockManager& locks_;
    const ProjectDocumentStore& documents_;
    const ProjectMediaFileCheck& media_;
    std::vector<LibraryProjectMigrating*> migrations_;
    OpenedProjectSweep sweep_;
};

}  // namespace mirel::repository
