#pragma once

#include <array>
#include <cstddef>

#include "Mirel/Engine/ImageData.h"

namespace mirel::testing {

// The red, green, blue and alpha bytes of one pixel of an RGBA8 image.
inline std::array<int, 4> pixel(const engine::ImageData& image, int column, int row) {
    const std::size_t offset = (static_cast<std::size_t>(row) * image.width + column) * 4;
    return {image.bytes[offset], image.bytes[offset + 1], image.bytes[offset + 2],
            image.bytes[offset + 3]};
}

}  // namespace mirel::testing
