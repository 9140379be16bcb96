#pragma once

#include <string>

namespace mirel::repository {

// The lease through which an open workspace keeps the media of its undo history on disk: the
// project it belongs to and its identifier (a UUID in lower-case canonical text).
struct SceneHistoryAssetRetentionLease {
    std::string projectID;
    std::string leaseID;

    friend bool operator==(const SceneHistoryAssetRetentionLease&,
                           const SceneHistoryAssetRetentionLease&) = default;
};

}  // namespace mirel::repository
