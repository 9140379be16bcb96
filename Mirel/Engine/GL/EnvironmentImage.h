#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace mirel::engine {

// A decoded image in linear light: RGBA, 32-bit float, rows from the top, straight alpha.
struct EnvironmentImage {
    int width = 0;
    int height = 0;
    std::vector<float> rgba;

    // Decodes Radiance HDR, OpenEXR, PNG or JPEG bytes (recognised by their signatures; 8-bit
    // images are taken as sRGB-encoded). Throws GLFailure "image_unreadable" for anything else,
    // for a damaged file, or for an image wider or taller than 16384 pixels.
    static EnvironmentImage decode(std::span<const std::byte> bytes);
};

}  // namespace mirel::engine
