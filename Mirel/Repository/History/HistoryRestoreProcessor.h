#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>

#include "Mirel/Repository/History/SceneHistoryRestoring.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"

namespace mirel::scene {
struct SceneDocument;
}

namespace mirel::repository {

class ProjectLibraryLayout;
class ProjectLockManager;
class ProjectDocumentStore;
class ProjectMediaFileCheck;
class SupersededProjectMediaRemover;

// Undo and redo: under the project's mutation lock, checks that the project is still at the
// expected revision and that the snapshot is a valid document of the project whose media files
// are all present and intact (digests included), then writes it atomically as the next revision
// (no request receipt) and deletes the media copies nothing needs any more. A snapshot equal to
// the current document apart from revision and update time writes nothing.
class HistoryRestoreProcessor final : public SceneHistoryRestoring {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    // `clock` gives the present time; the system clock when empty.
    HistoryRestoreProcessor(const ProjectLibraryLayout& layout, const ProjectLockManager& locks,
                            const ProjectDocumentStore& documents,
                            const ProjectMediaFileCheck& media,
                            const SupersededProjectMediaRemover& remover, Clock clock = {});

    // Throws ProjectOperationFailure.
    SceneHistoryRestoreCommit restoreSceneHistory(const RestoreSceneHistoryRequest& request,
                                                  std::stop_token stop) override;

    // The snapshot belongs to the project, encodes, names its screen media correctly and its
    // media records keep their rules; a media file it names that is missing or changed does not
    // refuse it (the file is shown as missing). Cancellation stays a cancellation, project
    // failures pass unchanged, anything else is the invalid-snapshot failure.
    void validateHistoryTarget(const scene::SceneDocument& target, const std::string& projectID,
                               const std::filesystem::path& package, std::stop_token stop) const;

    // The failures of this operation.
    static scene::ProjectOperationFailure invalidSnapshotFailure();
    static scene::ProjectOperationFailure invalidExpectedRevisionFailure();
    static scene::ProjectOperationFailure changedBeforeRestoreFailure(std::int64_t currentRevision);
    static scene::ProjectOperationFailure revisionExhaustedFailure();

private:
    const ProjectLibraryLayout& layout_;
    const ProjectLockManager& locks_;
    const ProjectDocumentStore& documents_;
    const ProjectMediaFileCheck& media_;
    const SupersededProjectMediaRemover& remover_;
    Clock clock_;
};

}  // namespace mirel::repository
