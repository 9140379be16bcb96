#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "Mirel/Scene/Camera/UseCases/UpdateAuthoredCameraResult.h"

namespace mirel::scene {

// The committed focus blur switch: the camera result and the camera clips of the active camera,
// in timeline order.
struct SetCameraFocusBlurEnabledResult {
    UpdateAuthoredCameraResult camera;
    std::vector<std::string> updatedClipIDs;

    friend bool operator==(const SetCameraFocusBlurEnabledResult&,
                           const SetCameraFocusBlurEnabledResult&) = default;
    // Hash of the JSON text.
    std::size_t hash() const;
    // The camera result's keys with "updatedClipIDs" (required) before "warnings" (may be
    // absent). Throws JSONDecodingFailure.
    static SetCameraFocusBlurEnabledResult fromJSON(const JSONValue& value,
                                                    const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

}  // namespace mirel::scene
