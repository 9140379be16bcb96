/*
 * Adapts RasterFrameEncoder to the pipeline's interface, either returning the encoded bytes or
 * writing them to a file. Unlike the movie adapters it has no cancel() of its own, so a stop comes
 * in through the token of each call.
 */
#include "Mirel/Render/Offline/Adapters/RasterFrameEncoders.h"

#include "Mirel/Render/Raster/RasterFrameEncoder.h"

namespace mirel::render {
namespace {

class RasterFrameEncodingAdapter final : public RasterFrameEncoding {
public:
    explicit RasterFrameEncodingAdapter(FinalOutputColorSpace colorSpace) : encoder_(colorSpace) {}

    std::vector<std::uint8_t> data(const FrameSamples& samples, RasterFrameFormat format,
                                   double quality, std::stop_token stop) override {
        return encoder_.data(samples, format, quality, stop);
    }

    void write(const FrameSamples& samples, RasterFrameFormat format, double quality,
               const std::filesystem::path& file, std::stop_token stop) override {
        encoder_.write(samples, format, quality, file, stop);
    }

private:
    // Built once with the colour space and reused by data and write, so another colour space needs
    // another adapter.
    RasterFrameEncoder encoder_;
};

}  // namespace

// Can be asked before any encoder is made, since it depends on the format alone.
bool RasterFrameEncoders::supports(RasterFrameFormat format) {
    return RasterFrameEncoder::supports(format);
}

std::unique_ptr<RasterFrameEncoding> RasterFrameEncoders::makeEncoder(
    FinalOutputColorSpace colorSpace) {
    return std::make_unique<RasterFrameEncodingAdapter>(colorSpace);
}

}  // namespace mirel::render
