#pragma once

#include <cstdint>
#include <string>

#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONValue.h"
#include "Mirel/Scene/Project/SceneOperationAuthor.h"

namespace mirel::scene {

// A request to give a camera clip new start and end times.
struct ResizeCameraAnimationClipRequest {
    std::string projectID;
    std::int64_t expectedRevision = 0;
    std::string requestID;
    SceneOperationAuthor author = SceneOperationAuthor::human;
    std::string clipID;
    std::string targetCameraID;
    double startTime = 0;
    double endTime = 0;

    friend bool operator==(const ResizeCameraAnimationClipRequest&,
                           const ResizeCameraAnimationClipRequest&) = default;
    std::size_t hash() const { return toJSON().hash(); }

    // Keys are the field names, all required. Throws JSONDecodingFailure.
    static ResizeCameraAnimationClipRequest fromJSON(const JSONValue& value,
                                                     const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

}  // namespace mirel::scene
