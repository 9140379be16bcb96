#pragma once

#include "Mirel/Render/Offline/SceneKitRasterFrameEncoding.h"

namespace mirel::render {

// The pipeline's raster encoders: SceneKitRasterFrameEncoder with the ICC profile of the output
// colour space, fed the engine's premultiplied samples.
class SceneKitRasterFrameEncoders final : public SceneKitRasterFrameEncoderMaking {
public:
    bool supports(SceneKitRasterFrameFormat format) override;
    std::unique_ptr<SceneKitRasterFrameEncoding> makeEncoder(
        SceneKitFinalOutputColorSpace colorSpace) override;
};

}  // namespace mirel::render
