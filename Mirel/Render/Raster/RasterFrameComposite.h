#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "Mirel/Render/Output/FinalOutputColorSpace.h"

namespace mirel::engine {
struct ImageData;
}

namespace mirel::render {

// How the colour of a sample relates to its alpha. The engine reads frames back premultiplied.
enum class RasterSampleAlpha { premultiplied, straight };

// One frame ready for an image writer: 8-bit RGBA, straight alpha unless asked otherwise, rows from
// the top with no padding, encoded with the sRGB curve in the output colour space's primaries.
struct RasterFrameImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

// Averages the samples of one frame with equal weights in linear light (premultiplied, the way
// light adds up over jittered or motion samples) and converts the mean from the engine's
// BT.709 primaries to the output colour space. Samples are 2D images of any pixel format, all
// of one size. None when there are no samples, a sample is malformed or the sizes differ.
// `output`: straight colour (what image files hold), or premultiplied in linear light before
// encoding, as the engine's own frames are (what a movie without alpha shows: the frame over
// black).
std::optional<RasterFrameImage> compositeRasterFrame(
    std::span<const engine::ImageData> samples, RasterSampleAlpha alpha,
    FinalOutputColorSpace colorSpace, RasterSampleAlpha output = RasterSampleAlpha::straight);

}  // namespace mirel::render
