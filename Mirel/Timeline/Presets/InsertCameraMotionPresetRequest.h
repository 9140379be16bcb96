#pragma once

#include <cstdint>
#include <string>

#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONValue.h"
#include "Mirel/Scene/Project/SceneOperationAuthor.h"

namespace mirel::timeline {

// Insert a motion preset at a timeline time (normally the playhead). JSON keys equal the field
// names; the author is its snake_case text.
struct InsertCameraMotionPresetRequest {
    std::string projectID;
    std::int64_t expectedRevision = 0;
    std::string requestID;
    scene::SceneOperationAuthor author = scene::SceneOperationAuthor::human;
    std::string presetID;
    double startTimeSeconds = 0;

    friend bool operator==(const InsertCameraMotionPresetRequest&,
                           const InsertCameraMotionPresetRequest&) = default;
    static InsertCameraMotionPresetRequest fromJSON(const scene::JSONValue& value,
                                                    const scene::JSONCodingPath& path = {});
    scene::JSONValue toJSON() const;
};

}  // namespace mirel::timeline
