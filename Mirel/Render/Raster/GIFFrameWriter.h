#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace mirel::render {

struct RasterFrameImage;

// Encodes a frame as a single-image GIF89a: the colours reduced to at most 256 by a
// deterministic median cut in RGB (a frame of at most 256 colours keeps them exactly), no
// dithering, alpha dropped (GIF has no alpha channel, only one transparent index, and no colour
// profile). None when giflib refuses.
std::optional<std::vector<std::uint8_t>> encodeGIFFrame(const RasterFrameImage& image);

}  // namespace mirel::render
