#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Mirel/Engine/GL/GL.h"
#include "Mirel/Engine/GL/GLTexture.h"

namespace mirel::engine::test {

// Level `level` of a 2D texture as the values it stores, bytes (8-bit formats) or halves (half
// floats), one value per channel widened to an int.
inline std::vector<int> storedTextureLevel(const GLTexture& texture, int level) {
    const int width = std::max(1, texture.width() >> level);
    const int height = std::max(1, texture.height() >> level);
    const auto count = static_cast<std::size_t>(width) * height * 4;
    texture.bind(0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    if (texture.internalFormat() == GL_RGBA16F) {
        std::vector<std::uint16_t> halves(count);
        glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_HALF_FLOAT, halves.data());
        return {halves.begin(), halves.end()};
    }
    std::vector<std::uint8_t> bytes(count);
    glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    return {bytes.begin(), bytes.end()};
}

}  // namespace mirel::engine::test
