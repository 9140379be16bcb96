#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stop_token>

#include "Mirel/Render/Offline/SceneKitFinalFrameRendering.h"
#include "Mirel/Render/Offline/SceneKitFrameSamples.h"
#include "Mirel/Render/Output/SceneKitFinalOutputColorSpace.h"
#include "Mirel/Render/Raster/SceneKitRasterFrameFormat.h"

namespace mirel::render {

struct RenderSceneOutputSettings;

// The movie frame encoder of one output file: frames are appended one at a time in index order,
// then `finish` closes the file. Abandoned after its first failure.
class SceneKitMovieFrameEncoding {
public:
    virtual ~SceneKitMovieFrameEncoding() = default;
    // Hands one frame (its samples averaged) to the writer. Throws ProjectOperationFailure or
    // support::OperationCancelled.
    virtual void append(const SceneKitFrameSamples& samples, std::int64_t frameIndex,
                        double frameRate, std::stop_token stop) = 0;
    // Completes the file.
    virtual void finish(std::stop_token stop) = 0;
    // Stops writing at once (on failure or cancellation); callable from any thread, never fails.
    virtual void cancel() noexcept = 0;
};

// The movie encoder's entry points: the capability probe and one encoder per output file.
class SceneKitMovieFrameEncoderMaking {
public:
    virtual ~SceneKitMovieFrameEncoderMaking() = default;
    // Whether a movie with these settings can be written here (tries a real writer). Never fails.
    virtual bool supports(SceneKitOutputSize size, double frameRate,
                          SceneKitFinalOutputColorSpace colorSpace,
                          const RenderSceneOutputSettings& settings, bool hasTransparentBackground,
                          std::stop_token stop) = 0;
    // An encoder writing to `destination`, where nothing may exist yet.
    virtual std::unique_ptr<SceneKitMovieFrameEncoding> makeEncoder(
        const std::filesystem::path& destination, SceneKitOutputSize size, double frameRate,
        SceneKitFinalOutputColorSpace colorSpace, const RenderSceneOutputSettings& settings,
        bool hasTransparentBackground) = 0;
};

}  // namespace mirel::render
