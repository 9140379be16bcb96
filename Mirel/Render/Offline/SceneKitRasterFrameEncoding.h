#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stop_token>
#include <vector>

#include "Mirel/Render/Offline/SceneKitFrameSamples.h"
#include "Mirel/Render/Output/SceneKitFinalOutputColorSpace.h"
#include "Mirel/Render/Raster/SceneKitRasterFrameFormat.h"

namespace mirel::render {

// The raster frame encoder of one output: averages a frame's samples and encodes it as PNG,
// JPEG, GIF or TIFF with the ICC profile of its colour space.
class SceneKitRasterFrameEncoding {
public:
    virtual ~SceneKitRasterFrameEncoding() = default;
    // The encoded image. `quality` (0...1) matters for JPEG only. Throws ProjectOperationFailure
    // (the encoding failure) or support::OperationCancelled.
    virtual std::vector<std::uint8_t> data(const SceneKitFrameSamples& samples,
                                           SceneKitRasterFrameFormat format, double quality,
                                           std::stop_token stop) = 0;
    // The same, written to `file` (created or replaced).
    virtual void write(const SceneKitFrameSamples& samples, SceneKitRasterFrameFormat format,
                       double quality, const std::filesystem::path& file, std::stop_token stop) = 0;
};

// The raster encoder's entry points.
class SceneKitRasterFrameEncoderMaking {
public:
    virtual ~SceneKitRasterFrameEncoderMaking() = default;
    // Whether this system can write the format. Never fails.
    virtual bool supports(SceneKitRasterFrameFormat format) = 0;
    virtual std::unique_ptr<SceneKitRasterFrameEncoding> makeEncoder(
        SceneKitFinalOutputColorSpace colorSpace) = 0;
};

}  // namespace mirel::render
