#pragma once

#include <cstdint>

#include "Mirel/Engine/HalfFloat.h"

namespace mirel::canvas {

// IEEE 754 binary16 conversion for half-float rasters (round to nearest, ties to even;
// overflow gives infinity, NaN stays NaN).
std::uint16_t halfFromFloat(float value);
using engine::floatFromHalf;

}  // namespace mirel::canvas
