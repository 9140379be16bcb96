#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "Mirel/Scene/Background/SceneBackgroundSettings.h"
#include "Mirel/Scene/Common/ApplicationWarning.h"
#include "Mirel/Scene/JSON/JSONFailure.h"

namespace mirel::scene {

// The outcome of a background update, stored in its receipt and replayed for a repeated request.
struct UpdateSceneBackgroundResult {
    std::string projectID;
    std::int64_t previousRevision = 0;
    std::int64_t revision = 0;
    std::string requestID;
    bool changed = false;
    std::chrono::system_clock::time_point updatedAt;
    // As read back from the committed document.
    SceneBackgroundSettings settings;
    std::vector<ApplicationWarning> warnings;

    friend bool operator==(const UpdateSceneBackgroundResult&,
                           const UpdateSceneBackgroundResult&) = default;

    // Every key required but "warnings", which reads as empty when missing or null.
    static UpdateSceneBackgroundResult fromJSON(const JSONValue& value,
                                                const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

}  // namespace mirel::scene
