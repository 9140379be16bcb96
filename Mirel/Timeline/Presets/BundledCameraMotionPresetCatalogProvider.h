#pragma once

#include "Mirel/Timeline/Presets/CameraMotionPresetProviding.h"

namespace mirel::timeline {

class BundledCameraMotionPresetCatalogIndex;
struct ValidatedBundledCameraMotionPresetIndex;

// The bundled catalog behind the preset use cases. Every failure leaves as a
// ProjectOperationFailure: a cancellation as the cancelled failure, any other error of the
// index as the catalog integrity failure; only a read error of a preview image passes as it is.
class BundledCameraMotionPresetCatalogProvider final : public CameraMotionPresetCatalogProviding,
                                                       public CameraMotionPresetPreviewProviding {
public:
    // The process-wide index unless another is given (not owned).
    explicit BundledCameraMotionPresetCatalogProvider(
        BundledCameraMotionPresetCatalogIndex* index = nullptr);

    CameraMotionPresetCatalogSnapshot loadCameraMotionPresetCatalog(
        std::stop_token stop) const override;
    // An unsafe or unknown identifier fails as not installed. The file is not hashed again.
    std::string loadCameraMotionPresetPreview(const std::string& presetID,
                                              std::stop_token stop) const override;

private:
    std::shared_ptr<const ValidatedBundledCameraMotionPresetIndex> loadIndex(
        const std::stop_token& stop) const;

    BundledCameraMotionPresetCatalogIndex& index_;
};

}  // namespace mirel::timeline
