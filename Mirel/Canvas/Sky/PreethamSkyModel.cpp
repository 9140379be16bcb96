/*
 * Evaluates an analytic daylight sky. The constructor reduces the sun direction and turbidity to
 * zenith values and three sets of Perez coefficients; radiance() then scales the zenith values by
 * the Perez ratio for one view direction and converts the result to linear sRGB. radiance()
 * changes no state, so one model serves many directions. Sun and view are both lifted to the same
 * minimum height before the formula sees them.
 */
#include "Mirel/Canvas/Sky/PreethamSkyModel.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace mirel::canvas {

namespace {

// Views and the sun are kept this far above the horizon, where the Perez terms stay finite.
constexpr double kMinimumCosine = 0.01;

// Expects unit vectors. Rounding can push their dot product just past 1, where acos would return
// NaN, hence the clamp.
double cosineBetween(engine::Vector3 a, engine::Vector3 b) {
    return std::clamp(static_cast<double>(a.x) * b.x + static_cast<double>(a.y) * b.y +
                          static_cast<double>(a.z) * b.z,
                      -1.0, 1.0);
}

}  // namespace

// The first factor shades from zenith to horizon, the second brightens towards the sun. cosTheta
// must stay above 0 because it divides b. For turbidity 2 to 10 b is negative, so near the horizon
// the exponential fades out: b = -0.28 at cosTheta 0.01 gives exp(-28).
double PreethamSkyModel::Perez::value(double cosTheta, double gamma, double cosGamma) const {
    return (1 + a * std::exp(b / cosTheta)) *
           (1 + c * std::exp(d * gamma) + e * cosGamma * cosGamma);
}

PreethamSkyModel::PreethamSkyModel(engine::Vector3 sunDirection, double turbidity)
    : sun_(sunDirection.normalized()) {
    // The model holds for a sun above the horizon.
    if (sun_.y < kMinimumCosine) {
        // Raises y to 0.01 and rescales x and z so that azimuth and unit length are kept. A
        // vertical sun has no azimuth to keep and becomes straight up.
        const double horizontal =
            std::hypot(static_cast<double>(sun_.x), static_cast<double>(sun_.z));
        const double scale =
            horizontal > 0 ? std::sqrt(1 - kMinimumCosine * kMinimumCosine) / horizontal : 0;
        sun_ = horizontal > 0 ? engine::Vector3{static_cast<float>(sun_.x * scale),
                                                static_cast<float>(kMinimumCosine),
                                                static_cast<float>(sun_.z * scale)}
                              : engine::Vector3{0, 1, 0};
    }
    const double t = turbidity;
    sunZenith_ = std::acos(std::clamp(static_cast<double>(sun_.y), -1.0, 1.0));
    coefficients_ = {{
        {0.1787 * t - 1.4630, -0.3554 * t + 0.4275, -0.0227 * t + 5.3251, 0.1206 * t - 2.5771,
         -0.0670 * t + 0.3703},
        {-0.0193 * t - 0.2592, -0.0665 * t + 0.0008, -0.0004 * t + 0.2125, -0.0641 * t - 0.8989,
         -0.0033 * t + 0.0452},
        {-0.0167 * t - 0.2608, -0.0950 * t + 0.0092, -0.0079 * t + 0.2102, -0.0441 * t - 1.6537,
         -0.0109 * t + 0.0529},
    }};
    const double s = sunZenith_;
    // For turbidity 2 to 10 chi stays below 4/9 pi (about 1.40), short of pi/2 where tan diverges;
    // turbidity 2 with the sun overhead gives about 1.34.
    const double chi = (4.0 / 9.0 - t / 120.0) * (std::numbers::pi - 2 * s);
    const double luminance =
        std::max((4.0453 * t - 4.9710) * std::tan(chi) - 0.2155 * t + 2.4192, 0.0);
    const double s2 = s * s;
    const double s3 = s2 * s;
    const double t2 = t * t;
    const double x = t2 * (0.00166 * s3 - 0.00375 * s2 + 0.00209 * s) +
                     t * (-0.02903 * s3 + 0.06377 * s2 - 0.03202 * s + 0.00394) +
                     (0.11693 * s3 - 0.21196 * s2 + 0.06052 * s + 0.25886);
    const double y = t2 * (0.00275 * s3 - 0.00610 * s2 + 0.00317 * s) +
                     t * (-0.04214 * s3 + 0.08970 * s2 - 0.04153 * s + 0.00516) +
                     (0.15346 * s3 - 0.26756 * s2 + 0.06670 * s + 0.26688);
    zenith_ = {luminance, x, y};
    const double cosSun = std::cos(s);
    // The divisor in radiance(): looking straight up repeats these same arguments, the ratio
    // becomes 1 and the zenith values come back unchanged.
    for (std::size_t i = 0; i < 3; ++i) {
        zenithPerez_[i] = coefficients_[i].value(1.0, s, cosSun);
    }
}

std::array<double, 3> PreethamSkyModel::radiance(engine::Vector3 direction) const {
    const engine::Vector3 view = direction.normalized();
    const double cosTheta = std::max(static_cast<double>(view.y), kMinimumCosine);
    // The view lifted to the horizon keeps its azimuth for the angle to the sun.
    engine::Vector3 lifted = view;
    if (view.y < kMinimumCosine) {
        const double horizontal =
            std::hypot(static_cast<double>(view.x), static_cast<double>(view.z));
        const double scale =
            horizontal > 0 ? std::sqrt(1 - kMinimumCosine * kMinimumCosine) / horizontal : 0;
        lifted = {static_cast<float>(view.x * scale), static_cast<float>(kMinimumCosine),
                  static_cast<float>(view.z * scale)};
    }
    const double cosGamma = cosineBetween(lifted, sun_);
    const double gamma = std::acos(cosGamma);
    std::array<double, 3> value{};
    for (std::size_t i = 0; i < 3; ++i) {
        value[i] = zenith_[i] * coefficients_[i].value(cosTheta, gamma, cosGamma) / zenithPerez_[i];
    }
    const double luminance = std::max(value[0], 0.0);
    const double x = value[1];
    // y divides both lines below, so it is held off zero.
    const double y = std::max(value[2], 1e-6);
    const double bigX = x * luminance / y;
    const double bigZ = (1 - x - y) * luminance / y;
    // Colours outside the sRGB gamut leave here with negative channels; a caller that needs
    // displayable light has to clip them.
    return {3.2406 * bigX - 1.5372 * luminance - 0.4986 * bigZ,
            -0.9689 * bigX + 1.8758 * luminance + 0.0415 * bigZ,
            0.0557 * bigX - 0.2040 * luminance + 1.0570 * bigZ};
}

}  // namespace mirel::canvas
