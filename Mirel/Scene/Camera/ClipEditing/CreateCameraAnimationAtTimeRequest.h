#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONValue.h"
#include "Mirel/Scene/Project/SceneOperationAuthor.h"

namespace mirel::scene {

// A request to add a clip of the active camera at the time pointed at, or over a dragged range.
struct CreateCameraAnimationAtTimeRequest {
    std::string projectID;
    std::int64_t expectedRevision = 0;
    // Also names the new clip.
    std::string requestID;
    SceneOperationAuthor author = SceneOperationAuthor::human;
    double proposedStartTimeSeconds = 0;
    // The end of a dragged range; absent when a clip is added at a time.
    std::optional<double> proposedEndTimeSeconds;

    friend bool operator==(const CreateCameraAnimationAtTimeRequest&,
                           const CreateCameraAnimationAtTimeRequest&) = default;
    // Equal requests hash alike, -0 and +0 included.
    std::size_t hash() const;

    // Keys are the field names; "proposedEndTimeSeconds" is left out when absent and may be
    // missing; every other key is required. Throws JSONDecodingFailure.
    static CreateCameraAnimationAtTimeRequest fromJSON(const JSONValue& value,
                                                       const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

}  // namespace mirel::scene
