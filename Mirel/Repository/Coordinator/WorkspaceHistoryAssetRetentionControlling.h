#pragma once

#include <vector>

namespace mirel::scene {
struct SceneDocument;
}

namespace mirel::repository {

// Keeps the media that an open workspace's undo history refers to on disk, through one retention
// lease of the project. Both calls throw ProjectOperationFailure ("cancelled" "The workspace is
// closing." once the workspace has closed).
class WorkspaceHistoryAssetRetentionControlling {
public:
    virtual ~WorkspaceHistoryAssetRetentionControlling() = default;

    // Makes sure the lease is held.
    virtual void ensure() = 0;
    // Re-declares which media the given history documents still need, ensuring the lease first.
    virtual void update(const std::vector<scene::SceneDocument>& documents) = 0;
};

}  // namespace mirel::repository
