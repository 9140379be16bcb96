#pragma once

#include <cstdint>
#include <string>

#include "Mirel/Scene/Background/SceneBackgroundSettings.h"
#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/Project/SceneOperationAuthor.h"

namespace mirel::scene {

// Replace a project's whole background; the intent of its transaction.
struct UpdateSceneBackgroundRequest {
    std::string projectID;
    std::int64_t expectedRevision = 0;
    std::string requestID;
    SceneOperationAuthor author = SceneOperationAuthor::human;
    SceneBackgroundSettings settings;

    friend bool operator==(const UpdateSceneBackgroundRequest&,
                           const UpdateSceneBackgroundRequest&) = default;

    // The five field names as keys, all required. Throws JSONDecodingFailure.
    static UpdateSceneBackgroundRequest fromJSON(const JSONValue& value,
                                                 const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

}  // namespace mirel::scene
