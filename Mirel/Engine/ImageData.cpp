/*
 * Works out how many bytes a picture or cube map takes from its size, format and face count, and
 * checks image data against that figure.
 */
#include "Mirel/Engine/ImageData.h"

#include <limits>

namespace mirel::engine {

std::size_t bytesPerPixel(PixelFormat format) {
    switch (format) {
        case PixelFormat::rgba8SRGB:
        case PixelFormat::rgba8Linear:
            return 4;
        case PixelFormat::rgba16Float:
            return 8;
        case PixelFormat::rgba32Float:
            return 16;
    }
    return 4;
}

std::size_t ImageData::faceByteCount() const {
    // A negative side cast to `std::size_t` would wrap to a huge count.
    if (width <= 0 || height <= 0) {
        return 0;
    }
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
           bytesPerPixel(format);
}

bool ImageData::isValid() const {
    // Textures beyond 16384 pixels a side exceed what GL implementations accept.
    constexpr int kMaximumSide = 16384;
    if (width <= 0 || height <= 0 || width > kMaximumSide || height > kMaximumSide) {
        return false;
    }
    if (faceCount != 1 && faceCount != 6) {
        return false;
    }
    if (faceCount == 6 && width != height) {
        return false;
    }
    // A 2 x 2 rgba16Float cube map takes 2 * 2 * 8 = 32 bytes a face, so exactly 192.
    return bytes.size() == faceByteCount() * static_cast<std::size_t>(faceCount);
}

}  // namespace mirel::engine
