#pragma once

#include <filesystem>
#include <memory>
#include <stop_token>

#include "Mirel/Scene/Project/OpenLibraryProjectRequest.h"
#include "Mirel/Scene/Project/OpenLibraryProjectResult.h"

namespace mirel::repository {

// Keeps a snapshot's content on disk for as long as any copy of the handle lives.
class LibraryProjectSnapshotLifetime {
public:
    virtual ~LibraryProjectSnapshotLifetime() = default;
};

// A stable, validated copy of a project for readers that work on it for a long time (exports,
// previews, duplication). The project's files can change as soon as the snapshot is returned;
// the snapshot's own content cannot.
struct LibraryProjectSnapshot {
    // The project as opened (without migrations); `projectURL` names the real package.
    scene::OpenLibraryProjectResult project;
    // A private folder shaped like the package with the snapshot's "project.json" and every
    // media file the document names, at the same relative paths. Read media from here, not from
    // the package, whose files a later change may remove.
    std::filesystem::path contentRoot;
    std::shared_ptr<const LibraryProjectSnapshotLifetime> lifetime;
};

// The port of readers that need a library project snapshot.
class LibraryProjectSnapshotReading {
public:
    virtual ~LibraryProjectSnapshotReading() = default;
    // Blocking. Throws ProjectOperationFailure only.
    virtual LibraryProjectSnapshot readLibraryProjectSnapshot(
        const scene::OpenLibraryProjectRequest& request, std::stop_token stop) = 0;
};

}  // namespace mirel::repository
