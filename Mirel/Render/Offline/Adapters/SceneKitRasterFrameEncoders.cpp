/*
 * Adapts SceneKitRasterFrameEncoder to the pipeline's encoder interfaces. makeEncoder() returns a
 * wrapper that holds one encoder by value, built for the given colour space, and both data() and
 * write() forward to it unchanged.
 */
#include "Mirel/Render/Offline/Adapters/SceneKitRasterFrameEncoders.h"

#include "Mirel/Render/Raster/SceneKitRasterFrameEncoder.h"

namespace mirel::render {
namespace {

class RasterFrameEncoding final : public SceneKitRasterFrameEncoding {
public:
    explicit RasterFrameEncoding(SceneKitFinalOutputColorSpace colorSpace) : encoder_(colorSpace) {}

    std::vector<std::uint8_t> data(const SceneKitFrameSamples& samples,
                                   SceneKitRasterFrameFormat format, double quality,
                                   std::stop_token stop) override {
        return encoder_.data(samples, format, quality, stop);
    }

    void write(const SceneKitFrameSamples& samples, SceneKitRasterFrameFormat format,
               double quality, const std::filesystem::path& file, std::stop_token stop) override {
        encoder_.write(samples, format, quality, file, stop);
    }

private:
    // Lives as long as the wrapper, so every frame sent through one wrapper shares the colour
    // space given to makeEncoder().
    SceneKitRasterFrameEncoder encoder_;
};

}  // namespace

bool SceneKitRasterFrameEncoders::supports(SceneKitRasterFrameFormat format) {
    // Answered by a static call, so asking about a format needs neither a colour space nor an
    // encoder.
    return SceneKitRasterFrameEncoder::supports(format);
}

std::unique_ptr<SceneKitRasterFrameEncoding> SceneKitRasterFrameEncoders::makeEncoder(
    SceneKitFinalOutputColorSpace colorSpace) {
    return std::make_unique<RasterFrameEncoding>(colorSpace);
}

}  // namespace mirel::render
