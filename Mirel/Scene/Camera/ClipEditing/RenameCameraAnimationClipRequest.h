#pragma once

#include <cstdint>
#include <string>

#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONValue.h"
#include "Mirel/Scene/Project/SceneOperationAuthor.h"

namespace mirel::scene {

// A request to rename a camera clip; the name is as the user typed it.
struct RenameCameraAnimationClipRequest {
    std::string projectID;
    std::int64_t expectedRevision = 0;
    std::string requestID;
    SceneOperationAuthor author = SceneOperationAuthor::human;
    std::string clipID;
    std::string targetCameraID;
    std::string name;

    friend bool operator==(const RenameCameraAnimationClipRequest&,
                           const RenameCameraAnimationClipRequest&) = default;
    std::size_t hash() const { return toJSON().hash(); }

    // Keys are the field names, all required. Throws JSONDecodingFailure.
    static RenameCameraAnimationClipRequest fromJSON(const JSONValue& value,
                                                     const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

}  // namespace mirel::scene
