#pragma once

#include <cstdint>
#include <string>

#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/Project/SceneOperationAuthor.h"

namespace mirel::repository {

// Undo or redo: write `targetDocument`, a snapshot of the project's history, as the project's
// next revision, provided the project is still at `expectedRevision`.
struct RestoreSceneHistoryRequest {
    std::string projectID;
    std::int64_t expectedRevision = 0;
    std::string requestID;
    scene::SceneOperationAuthor author = scene::SceneOperationAuthor::human;
    scene::SceneDocument targetDocument;

    friend bool operator==(const RestoreSceneHistoryRequest&,
                           const RestoreSceneHistoryRequest&) = default;
};

}  // namespace mirel::repository
