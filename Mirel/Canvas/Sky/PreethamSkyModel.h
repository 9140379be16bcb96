#pragma once

#include <array>

#include "Mirel/Engine/Vector3.h"

namespace mirel::canvas {

// The analytic daylight model of A. J. Preetham, P. Shirley and B. Smits, "A Practical Analytic
// Model for Daylight", SIGGRAPH 1999: sky luminance and chromaticity from the Perez
// distribution with the paper's turbidity-dependent coefficients (its Appendix A.2) and zenith
// values (A.1 and A.2), converted from CIE xyY to linear sRGB.
class PreethamSkyModel {
public:
    // `sunDirection` is a unit vector with +Y up; the sun is held at or above the horizon for the
    // model (callers dim a set sun themselves). `turbidity` is the paper's T, about 2 to 10.
    PreethamSkyModel(engine::Vector3 sunDirection, double turbidity);

    // Linear sRGB radiance of the sky seen along a unit direction, in thousands of candela per
    // square metre; directions below the horizon see the horizon.
    std::array<double, 3> radiance(engine::Vector3 direction) const;

    // Luminance at the zenith (kcd/m2).
    double zenithLuminance() const { return zenith_[0]; }

private:
    struct Perez {
        double a, b, c, d, e;
        double value(double cosTheta, double gamma, double cosGamma) const;
    };

    engine::Vector3 sun_;
    double sunZenith_;
    std::array<Perez, 3> coefficients_;  // Y, x, y
    std::array<double, 3> zenith_;       // Y, x, y at the zenith
    std::array<double, 3> zenithPerez_;  // F(0, sun zenith) of each
};

}  // namespace mirel::canvas
