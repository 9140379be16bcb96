#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stop_token>

#include "Mirel/Render/Offline/FinalFrameRendering.h"
#include "Mirel/Render/Offline/FrameSamples.h"
#include "Mirel/Render/Output/FinalOutputColorSpace.h"
#include "Mirel/Render/Raster/RasterFrameFormat.h"

namespace mirel::render {

struct RenderSceneOutputSettings;

// The movie frame encoder of one output file: frames are appended one at a time in index order,
// then `finish` closes the file. Abandoned after its first failure.
class MovieFrameEncoding {
public:
    virtual ~MovieFrameEncoding() = default;
    // Hands one frame (its samples averaged) to the writer. Throws ProjectOperationFailure or
    // support::OperationCancelled.
    virtual void append(const FrameSamples& samples, std::int64_t frameIndex, double frameRate,
                        std::stop_token stop) = 0;
    // Completes the file.
    virtual void finish(std::stop_token stop) = 0;
    // Stops writing at once (on failure or cancellation); callable from any thread, never fails.
    virtual void cancel() noexcept = 0;
};

// The movie encoder's entry points: the capability probe and one encoder per output file.
class MovieFrameEncoderMaking {
public:
    virtual ~MovieFrameEncoderMaking() = default;
    // Whether a movie with these settings can be written here (tries a real writer). Never fails.
    virtual bool supports(OutputSize size, double frameRate, FinalOutputColorSpace colorSpace,
                          const RenderSceneOutputSettings& settings, bool hasTransparentBackground,
                          std::stop_token stop) = 0;
    // An encoder writing to `destination`, where nothing may exist yet.
    virtual std::unique_ptr<MovieFrameEncoding> makeEncoder(
        const std::filesystem::path& destination, OutputSize size, double frameRate,
        FinalOutputColorSpace colorSpace, const RenderSceneOutputSettings& settings,
        bool hasTransparentBackground) = 0;
};

}  // namespace mirel::render
