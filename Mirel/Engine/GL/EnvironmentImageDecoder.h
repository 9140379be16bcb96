#pragma once

#include <cstddef>
#include <span>

#include "Mirel/Engine/ImageData.h"

namespace mirel::engine {

// Decodes environment and background pictures: Radiance HDR, OpenEXR, PNG or JPEG bytes
// (recognised by their signatures). HDR and EXR give linear 32-bit float pixels; PNG and JPEG
// give 8-bit sRGB pixels. Rows from the top, straight alpha.
class EnvironmentImageDecoder {
public:
    // Throws EngineFailure "image_unreadable" for any other format, a damaged file, or an image
    // wider or taller than 16384 pixels.
    static ImageData decode(std::span<const std::byte> bytes);
};

}  // namespace mirel::engine
