#pragma once

#include "Mirel/Render/Offline/SceneKitMovieFrameEncoding.h"

namespace mirel::render {

// The pipeline's movie encoders: FFmpeg's writers (SceneKitMovieFrameEncoder), one per output
// file, each cancellable from any thread.
class SceneKitMovieFrameEncoders final : public SceneKitMovieFrameEncoderMaking {
public:
    bool supports(SceneKitOutputSize size, double frameRate,
                  SceneKitFinalOutputColorSpace colorSpace,
                  const RenderSceneOutputSettings& settings, bool hasTransparentBackground,
                  std::stop_token stop) override;
    std::unique_ptr<SceneKitMovieFrameEncoding> makeEncoder(
        const std::filesystem::path& destination, SceneKitOutputSize size, double frameRate,
        SceneKitFinalOutputColorSpace colorSpace, const RenderSceneOutputSettings& settings,
        bool hasTransparentBackground) override;
};

}  // namespace mirel::render
