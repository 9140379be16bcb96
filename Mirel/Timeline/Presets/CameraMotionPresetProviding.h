#pragma once

#include <stop_token>
#include <string>

#include "Mirel/Timeline/Presets/CameraMotionPresetDefinition.h"

namespace mirel::timeline {

// The validated motion preset catalog. Blocking; throws ProjectOperationFailure (the cancelled
// failure when `stop` fires).
class CameraMotionPresetCatalogProviding {
public:
    virtual ~CameraMotionPresetCatalogProviding() = default;
    virtual CameraMotionPresetCatalogSnapshot loadCameraMotionPresetCatalog(
        std::stop_token stop) const = 0;
};

// The bytes of one preset's preview image. Blocking; throws ProjectOperationFailure, or the read
// error of the image file as it is.
class CameraMotionPresetPreviewProviding {
public:
    virtual ~CameraMotionPresetPreviewProviding() = default;
    virtual std::string loadCameraMotionPresetPreview(const std::string& presetID,
                                                      std::stop_token stop) const = 0;
};

}  // namespace mirel::timeline
