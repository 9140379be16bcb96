#pragma once

#include <cstdint>
#include <string>

#include "Mirel/Scene/Document/SceneDocument.h"

namespace mirel::repository {

// The outcome of a history restore: the revision found before it, whether anything was written,
// and the project's document after it.
struct SceneHistoryRestoreCommit {
    std::string projectID;
    std::int64_t previousRevision = 0;
    std::string requestID;
    bool changed = false;
    scene::SceneDocument document;

    friend bool operator==(const SceneHistoryRestoreCommit&,
                           const SceneHistoryRestoreCommit&) = default;
};

}  // namespace mirel::repository
