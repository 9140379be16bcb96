#pragma once

#include "Mirel/Render/Offline/MovieFrameEncoding.h"

namespace mirel::render {

// The pipeline's movie encoders: FFmpeg's writers (MovieFrameEncoder), one per output
// file, each cancellable from any thread.
class MovieFrameEncoders final : public MovieFrameEncoderMaking {
public:
    bool supports(OutputSize size, double frameRate, FinalOutputColorSpace colorSpace,
                  const RenderSceneOutputSettings& settings, bool hasTransparentBackground,
                  std::stop_token stop) override;
    std::unique_ptr<MovieFrameEncoding> makeEncoder(const std::filesystem::path& destination,
                                                    OutputSize size, double frameRate,
                                                    FinalOutputColorSpace colorSpace,
                                                    const RenderSceneOutputSettings& settings,
                                                    bool hasTransparentBackground) override;
};

}  // namespace mirel::render
