#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "Mirel/Scene/Common/ApplicationWarning.h"
#include "Mirel/Scene/Devices/SceneDeviceScreenTarget.h"

namespace mirel::scene {

// The committed import of a screen's media: the revision step, the screen with the presentation
// now on it, the picture's size and the copy in the package.
struct ImportSceneDeviceScreenMediaResult {
    std::string projectID;
    std::int64_t previousRevision = 0;
    std::int64_t revision = 0;
    std::string requestID;
    bool changed = true;
    std::chrono::system_clock::time_point updatedAt;
    SceneDeviceScreenTarget target;
    // The picture's size after the file's own orientation is applied.
    int pixelWidth = 0;
    int pixelHeight = 0;
    std::int64_t importedByteCount = 0;
    // "sha256:" followed by 64 hexadecimal digits.
    std::string sha256;
    std::vector<ApplicationWarning> warnings;

    friend bool operator==(const ImportSceneDeviceScreenMediaResult&,
                           const ImportSceneDeviceScreenMediaResult&) = default;

    // Keys are the field names, all written; all required except "warnings" (empty when
    // missing); "updatedAt" is ISO 8601 UTC text. Throws JSONDecodingFailure.
    static ImportSceneDeviceScreenMediaResult fromJSON(const JSONValue& value,
                                                       const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

}  // namespace mirel::scene
