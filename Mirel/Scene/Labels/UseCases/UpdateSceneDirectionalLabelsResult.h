#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "Mirel/Scene/Common/ApplicationWarning.h"
#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/Labels/SceneDirectionalLabelSettings.h"
#include "Mirel/Scene/Project/SceneDirectionalLabelMutationKind.h"

namespace mirel::scene {

// The outcome of a label update, stored in its receipt.
struct UpdateSceneDirectionalLabelsResult {
    std::string projectID;
    std::int64_t previousRevision = 0;
    std::int64_t revision = 0;
    std::string requestID;
    bool changed = false;
    // The label set's id when changed, else empty.
    std::vector<std::string> changedEntityIDs;
    SceneDirectionalLabelMutationKind mutationKind = SceneDirectionalLabelMutationKind::replace;
    std::chrono::system_clock::time_point updatedAt;
    // The label set of the committed document (the workspace default when it holds none).
    SceneDirectionalLabelSettings settings;
    std::vector<ApplicationWarning> warnings;

    friend bool operator==(const UpdateSceneDirectionalLabelsResult&,
                           const UpdateSceneDirectionalLabelsResult&) = default;

    // Every key required but "warnings" (missing or null: empty). Throws JSONDecodingFailure.
    static UpdateSceneDirectionalLabelsResult fromJSON(const JSONValue& value,
                                                       const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

}  // namespace mirel::scene
