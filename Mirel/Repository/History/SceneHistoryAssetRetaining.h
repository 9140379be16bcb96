#pragma once

#include <stop_token>
#include <string>
#include <vector>

#include "Mirel/Repository/History/SceneHistoryAssetRetentionLease.h"

namespace mirel::scene {
struct SceneDocument;
}

namespace mirel::repository {

// How an open workspace keeps the media of its undo history on disk: it takes a lease with the
// documents its history holds, renews it whenever the history changes, and drops it on close.
class SceneHistoryAssetRetaining {
public:
    virtual ~SceneHistoryAssetRetaining() = default;

    // Throws ProjectOperationFailure.
    virtual SceneHistoryAssetRetentionLease retainSceneHistoryAssets(
        const std::string& projectID, const std::vector<scene::SceneDocument>& documents,
        std::stop_token stop) = 0;
    // Throws ProjectOperationFailure.
    virtual void updateSceneHistoryAssetRetention(
        const SceneHistoryAssetRetentionLease& lease,
        const std::vector<scene::SceneDocument>& documents, std::stop_token stop) = 0;
    // Never fails.
    virtual void releaseSceneHistoryAssetRetention(
        const SceneHistoryAssetRetentionLease& lease) noexcept = 0;
};

}  // namespace mirel::repository
