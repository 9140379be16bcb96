#pragma once

#include <cstddef>
#include <span>

#include "Mirel/Engine/ImageData.h"

namespace mirel::engine {

// Decodes environment and background pictures: Radiance HDR, OpenEXR, PNG or JPEG bytes
// (recognised by their signatures). HDR and EXR give linear half-float pixels, each the value the
// half-float texture they are uploaded to holds (non-finite values as 0), at half the memory of
// 32-bit floats; PNG and JPEG give 8-bit sRGB pixels. Rows from the top, straight alpha.
class EnvironmentImageDecoder {
public:
    // Throws EngineFailure "image_unreadable" for any other format, a damaged file, or an image
    // wider or taller than 16384 pixels.
    static ImageData decode(std::span<const std::byte> bytes);
};

}  // namespace mirel::engine
