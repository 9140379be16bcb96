#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stop_token>
#include <vector>

#include "Mirel/Render/Offline/FrameSamples.h"
#include "Mirel/Render/Output/FinalOutputColorSpace.h"
#include "Mirel/Render/Raster/RasterFrameFormat.h"

namespace mirel::render {

// The raster frame encoder of one output: averages a frame's samples and encodes it as PNG,
// JPEG, GIF or TIFF with the ICC profile of its colour space.
class RasterFrameEncoding {
public:
    virtual ~RasterFrameEncoding() = default;
    // The encoded image. `quality` (0...1) matters for JPEG only. Throws ProjectOperationFailure
    // (the encoding failure) or support::OperationCancelled.
    virtual std::vector<std::uint8_t> data(const FrameSamples& samples, RasterFrameFormat format,
                                           double quality, std::stop_token stop) = 0;
    // The same, written to `file` (created or replaced).
    virtual void write(const FrameSamples& samples, RasterFrameFormat format, double quality,
                       const std::filesystem::path& file, std::stop_token stop) = 0;
};

// The raster encoder's entry points.
class RasterFrameEncoderMaking {
public:
    virtual ~RasterFrameEncoderMaking() = default;
    // Whether this system can write the format. Never fails.
    virtual bool supports(RasterFrameFormat format) = 0;
    virtual std::unique_ptr<RasterFrameEncoding> makeEncoder(FinalOutputColorSpace colorSpace) = 0;
};

}  // namespace mirel::render
