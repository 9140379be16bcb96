#pragma once

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "Mirel/Scene/Project/MoveProjectToTrashRequest.h"
#include "Mirel/Scene/Project/ProjectDeletionResult.h"

namespace mirel::scene {
struct SceneDocument;
}

namespace mirel::repository {

class ProjectLibraryLayout;
class ProjectLockManager;
class RequestReceiptStore;
class ProjectTrashing;

// Moves a project package to the trash as a receipted request: under the request lock and the
// project's mutation lock it proves the package is the project at the revision the caller saw,
// records a pending deletion receipt, moves the package and marks the receipt committed. The same
// request again returns the stored result; the identifier with other input is refused.
class ProjectTrashMover {
public:
    ProjectTrashMover(const ProjectLibraryLayout& layout, const ProjectLockManager& locks,
                      const RequestReceiptStore& receipts, ProjectTrashing& trash);

    // Every failure leaves as a ProjectOperationFailure of the repository's mapping.
    scene::ProjectDeletionResult moveProjectToTrash(const scene::MoveProjectToTrashRequest& request,
                                                    std::stop_token stop) const;

    std::filesystem::path deletionReceiptURL(std::string_view requestID) const;
    std::optional<scene::ProjectDeletionResult> replayedDeletion(
        std::string_view requestID, std::string_view fingerprint,
        const std::filesystem::path& package) const;
    scene::SceneDocument validatedDocument(const std::filesystem::path& package,
                                           const scene::MoveProjectToTrashRequest& request) const;

private:
    const ProjectLibraryLayout& layout_;
    const ProjectLockManager& locks_;
    const RequestReceiptStore& receipts_;
    ProjectTrashing& trash_;
};

}  // namespace mirel::repository
