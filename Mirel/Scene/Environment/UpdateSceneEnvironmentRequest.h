#pragma once

#include <cstdint>
#include <string>

#include "Mirel/Scene/Environment/SceneEnvironmentSettings.h"
#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/Project/SceneOperationAuthor.h"

namespace mirel::scene {

// Change a project's lighting environment.
struct UpdateSceneEnvironmentRequest {
    std::string projectID;
    std::int64_t expectedRevision = 0;
    std::string requestID;
    SceneOperationAuthor author = SceneOperationAuthor::human;
    SceneEnvironmentSettings settings;

    friend bool operator==(const UpdateSceneEnvironmentRequest&,
                           const UpdateSceneEnvironmentRequest&) = default;

    // The five field names as keys, all required. Throws JSONDecodingFailure.
    static UpdateSceneEnvironmentRequest fromJSON(const JSONValue& value,
                                                  const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

}  // namespace mirel::scene
