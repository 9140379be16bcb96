#pragma once

#include <cstdint>
#include <set>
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
    // Fonts the labels already use in the document the edit was made on: a replace keeps them
    // without asking whether they are still installed (a label whose font was removed keeps its
    // text and is drawn with a fallback face). Not part of the JSON form.
    std::set<std::string> fontsAlreadyInUse;

    friend bool operator==(const UpdateSceneDirectionalLabelsRequest&,
                           const UpdateSceneDirectionalLabelsRequest&) = default;

    // The five field names as keys, all required. Throws JSONDecodingFailure.
    static UpdateSceneDirectionalLabelsRequest fromJSON(const JSONValue& value,
                                                        const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

}  // namespace mirel::scene
