#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace mirel::engine {

// Decodes the pixel data of a Radiance picture (what follows its resolution line) row by row into
// RGBA halves, four per pixel, rows from the top: each colour the value of its RGBE pixel as a
// float rounded to the half its texture holds, alpha one. Only one scanline of RGBE bytes is held
// besides the halves. Rows are run-length encoded, or flat (four bytes a pixel) where the width
// is outside the encoding's range or from the first row that does not start with an encoded row's
// header on. Throws
// EngineFailure "image_unreadable" when the data ends early or a row's runs are damaged.
void readRadianceHalves(std::span<const std::byte> pixelData, int width, int height,
                        std::uint16_t* halves);

}  // namespace mirel::engine
