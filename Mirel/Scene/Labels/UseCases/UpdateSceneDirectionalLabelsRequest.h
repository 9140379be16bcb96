#pragma once

#include <cstdint>
#include <string>

#include "Mirel/Scene/Labels/UseCases/SceneDirectionalLabelMutation.h"
#include "Mirel/Scene/Project/SceneOperationAuthor.h"

namespace mirel::scene {

struct UpdateSceneDirectionalLabelsRequest {
    std::string projectID;
    std::int64_t expectedRevision = 0;
    std::string requestID;
    SceneOperationAuthor author = SceneOperationAuthor::human;
    SceneDirectionalLabelMutation mutation;

    friend bool operator==(const UpdateSceneDirectionalLabelsRequest&,
                           const UpdateSceneDirectionalLabelsRequest&) = default;

    // The five field names as keys, all required. Throws JSONDecodingFailure.
    static UpdateSceneDirectionalLabelsRequest fromJSON(const JSONValue& value,
                                                        const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

}  // namespace mirel::scene
