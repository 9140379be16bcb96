/*
 * Converts 8-bit sRGB colours to CIELAB and gives the CIEDE2000 difference of two such colours.
 * The conversion goes through linear light and XYZ relative to the D65 white. The difference
 * weighs lightness, chroma and hue separately, then adds a term coupling the last two. Angles are
 * kept in degrees and turned into radians for the trigonometric calls.
 */
#include "TestSupport/ColourDifference.h"

#include <cmath>
#include <numbers>

namespace mirel::testing {

namespace {

// Undoes the sRGB transfer curve for a value from 0 to 1; the darkest part is a straight line.
double linearFromSRGB(double c) {
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

}  // namespace

Lab labFromSRGB(int r8, int g8, int b8) {
    const double r = linearFromSRGB(r8 / 255.0);
    const double g = linearFromSRGB(g8 / 255.0);
    const double b = linearFromSRGB(b8 / 255.0);
    // Dividing by the white point makes white come out as 1 on each axis, so greys get a and b
    // close to 0.
    const double x = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / 0.95047;
    const double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
    const double z = (0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / 1.08883;
    const auto f = [](double t) {
        // Both branches meet at 216 / 24389, where each gives 6 / 29. Black takes the line, 16 /
        // 116, which makes its lightness 0.
        return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116;
    };
    return {116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}

double deltaE2000(const Lab& first, const Lab& second) {
    constexpr double kPi = std::numbers::pi;
    const auto degrees = [](double radians) { return radians * 180 / kPi; };
    const auto radians = [](double degrees) { return degrees * kPi / 180; };
    const double c1 = std::hypot(first.a, first.b);
    const double c2 = std::hypot(second.a, second.b);
    const double meanC7 = std::pow((c1 + c2) / 2, 7);
    // Near 0.5 for greys and near 0 for vivid colours, so a is stretched mainly where chroma is
    // low.
    const double g = 0.5 * (1 - std::sqrt(meanC7 / (meanC7 + std::pow(25.0, 7))));
    const double a1 = (1 + g) * first.a;
    const double a2 = (1 + g) * second.a;
    const double cp1 = std::hypot(a1, first.b);
    const double cp2 = std::hypot(a2, second.b);
    const auto hue = [&](double b, double a) {
        if (b == 0 && a == 0) {
            return 0.0;
        }
        const double h = degrees(std::atan2(b, a));
        return h < 0 ? h + 360 : h;
    };
    const double h1 = hue(first.b, a1);
    const double h2 = hue(second.b, a2);
    const double dL = second.l - first.l;
    const double dC = cp2 - cp1;
    double dh = 0;
    // A colour without chroma has no hue, so the hue difference stays 0.
    if (cp1 * cp2 != 0) {
        dh = h2 - h1;
        if (dh > 180) {
            // Takes the short way round the circle: from 350 to 10 degrees is -340, which becomes
            // 20.
            dh -= 360;
        } else if (dh < -180) {
            dh += 360;
        }
    }
    const double dH = 2 * std::sqrt(cp1 * cp2) * std::sin(radians(dh / 2));
    const double meanL = (first.l + second.l) / 2;
    const double meanC = (cp1 + cp2) / 2;
    // If one colour is grey its hue is 0, so the sum is the other's hue and must not be halved.
    double meanH = h1 + h2;
    if (cp1 * cp2 != 0) {
        if (std::abs(h1 - h2) <= 180) {
            meanH = (h1 + h2) / 2;
        } else {
            // Averages across the 0 degree seam: 350 and 4 give (354 + 360) / 2 = 357, not 177.
            meanH = h1 + h2 < 360 ? (h1 + h2 + 360) / 2 : (h1 + h2 - 360) / 2;
        }
    }
    const double t = 1 - 0.17 * std::cos(radians(meanH - 30)) +
                     0.24 * std::cos(radians(2 * meanH)) + 0.32 * std::cos(radians(3 * meanH + 6)) -
                     0.20 * std::cos(radians(4 * meanH - 63));
    // Peaks at hue 275, in the blues, and fades quickly to either side.
    const double dTheta = 30 * std::exp(-std::pow((meanH - 275) / 25, 2));
    const double meanC7p = std::pow(meanC, 7);
    const double rc = 2 * std::sqrt(meanC7p / (meanC7p + std::pow(25.0, 7)));
    const double sl = 1 + 0.015 * std::pow(meanL - 50, 2) / std::sqrt(20 + std::pow(meanL - 50, 2));
    const double sc = 1 + 0.045 * meanC;
    const double sh = 1 + 0.015 * meanC * t;
    const double rt = -std::sin(radians(2 * dTheta)) * rc;
    return std::sqrt(std::pow(dL / sl, 2) + std::pow(dC / sc, 2) + std::pow(dH / sh, 2) +
                     rt * (dC / sc) * (dH / sh));
}

}  // namespace mirel::testing
