#pragma once

#include <cmath>

namespace mirel::scene {

// Whether an articulation value is finite and stays finite when rounded to the nearest
// single-precision float (the canvas drives nodes with floats). Magnitudes from 2^128 - 2^103 up
// round to infinity; the test avoids the conversion itself, which is undefined out of range.
inline bool isAcceptableArticulationValue(double value) {
    return std::isfinite(value) && std::fabs(value) < 0x1.ffffffp+127;
}

}  // namespace mirel::scene
