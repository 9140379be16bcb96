#pragma once

#include "Mirel/Render/Offline/RasterFrameEncoding.h"

namespace mirel::render {

// The pipeline's raster encoders: RasterFrameEncoder with the ICC profile of the output
// colour space, fed the engine's premultiplied samples.
class RasterFrameEncoders final : public RasterFrameEncoderMaking {
public:
    bool supports(RasterFrameFormat format) override;
    std::unique_ptr<RasterFrameEncoding> makeEncoder(FinalOutputColorSpace colorSpace) override;
};

}  // namespace mirel::render
