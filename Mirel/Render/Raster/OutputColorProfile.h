#pragma once

#include <array>
#include <string>

#include "Mirel/Render/Output/FinalOutputColorSpace.h"

namespace mirel::render {

// The ICC profile embedded in every raster output of a colour space: an ICC v4.3 display profile
// with the space's primaries adapted to D50 with the Bradford transform, a D50 media white point,
// the Bradford adaptation matrix and the sRGB tone curve as a parametric curve. Built by our own
// code, byte for byte the same on every run.
const std::string& outputICCProfile(FinalOutputColorSpace colorSpace);

// The profile's description tag text: "sRGB" or "Display P3".
std::string_view outputICCProfileDescription(FinalOutputColorSpace colorSpace);

// Row-major matrix taking linear RGB with the sRGB (BT.709) primaries to linear RGB with the
// primaries of `colorSpace` (both with the D65 white point); the identity for sRGB.
std::array<double, 9> linearSRGBToOutputMatrix(FinalOutputColorSpace colorSpace);

}  // namespace mirel::render
