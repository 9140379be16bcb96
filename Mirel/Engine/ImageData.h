#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mirel::engine {

// How the pixels of an `ImageData` are laid out. Every format is four channels, RGBA, rows top
// to bottom with no padding.
enum class PixelFormat {
    rgba8SRGB,    // 8-bit sRGB-encoded colour, linear alpha (photos, video frames, UI images)
    rgba8Linear,  // 8-bit linear data (normal maps, metalness/roughness/occlusion maps)
    rgba16Float,  // half floats, linear (decoded HDR environments, read-back)
    rgba32Float,  // floats, linear (accepted as given; environment images decode to halves)
};

std::size_t bytesPerPixel(PixelFormat format);

// One immutable CPU image: a 2D picture, or the six faces of a cube map stored one after the
// other in the order +X, -X, +Y, -Y, +Z, -Z, each `width` x `height` (square).
struct ImageData {
    int width = 0;
    int height = 0;
    PixelFormat format = PixelFormat::rgba8SRGB;
    int faceCount = 1;  // 1 for a 2D image, 6 for a cube map
    std::vector<std::uint8_t> bytes;

    bool isCubeMap() const { return faceCount == 6; }
    std::size_t faceByteCount() const;
    // True when the byte count matches the size, format and face count.
    bool isValid() const;
};

}  // namespace mirel::engine
