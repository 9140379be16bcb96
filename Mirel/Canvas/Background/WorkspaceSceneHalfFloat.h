#pragma once

#include <cstdint>

namespace mirel::canvas {

// IEEE 754 binary16 conversions for half-float rasters (round to nearest, ties to even;
// overflow gives infinity, NaN stays NaN).
std::uint16_t halfFromFloat(float value);
float floatFromHalf(std::uint16_t half);

}  // namespace mirel::canvas
