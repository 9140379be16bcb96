#pragma once

#include <chrono>
#include <filesystem>
#include <stop_token>

#include "Mirel/Repository/Opening/LibraryProjectSnapshot.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"

namespace mirel::repository {

class ProjectLibraryLayout;
class LibraryProjectOpener;

// Takes library project snapshots. Under a shared lock on the project's mutation lock file (so no
// transaction is half done and none can start) it opens and validates the project without
// migrations and copies its document and the media files the document names into a private
// folder of the library (hard links where the file system allows, copies otherwise); then it
// releases the lock, so a long reader never holds up edits. The copies live in
// "<root>/.snapshots/<uuid>" beside a locked lease file; copies whose lease is no longer held (the
// reader's process ended) are removed by later snapshot reads.
class LibraryProjectSnapshotReader final : public LibraryProjectSnapshotReading {
public:
    static constexpr const char* kSnapshotsFolder = ".snapshots";
    // A lease younger than this is never taken for an orphan: its creator may not have locked it
    // yet.
    static constexpr std::chrono::seconds kOrphanAge{60};

    LibraryProjectSnapshotReader(const ProjectLibraryLayout& layout,
                                 const LibraryProjectOpener& opener);

    // Fails (after the opening's failure mapping) with "revision_conflict" for a negative expected
    // revision, the snapshot lock failure when the project's lock file is missing, a symbolic
    // link, not a regular file of the user or not lockable, and the opener's failures.
    LibraryProjectSnapshot readLibraryProjectSnapshot(
        const scene::OpenLibraryProjectRequest& request, std::stop_token stop) override;

    // "project_library_unavailable", retryable, project unchanged.
    static scene::ProjectOperationFailure snapshotLockFailure();

    // Removes the snapshot copies whose lease nobody holds. Never fails.
    void removeOrphanedSnapshots() const;

private:
    const ProjectLibraryLayout& layout_;
    const LibraryProjectOpener& opener_;
};

}  // namespace mirel::repository
