/*
 * Paints a procedural sky into the six faces of a half-float cube map. Each texel becomes a
 * direction; Sky gives the physical light seen along it (daylight model, haze, sun disc, ground,
 * twilight), and shade() turns that into a graded display colour and back into linear values. A
 * Sky is built once per image, since its constructor samples the model for the haze, and is then
 * only read. Settings from the key are clamped or replaced when not finite, so odd input still
 * yields a picture.
 */
#include "Mirel/Canvas/Sky/WorkspaceSceneSkyCubeRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "Mirel/Canvas/Background/WorkspaceSceneHalfFloat.h"
#include "Mirel/Canvas/Sky/PreethamSkyModel.h"
#include "Mirel/Engine/Color.h"

namespace mirel::canvas {

namespace {

using SkyCubeRenderer = WorkspaceSceneSkyCubeRenderer;
using RGB = std::array<double, 3>;

// Linear units per kcd/m2: a clear noon zenith (about 8 kcd/m2) comes out near 0.5.
constexpr double kRadianceScale = 0.06;
// Angular radius of the drawn sun disc (larger than the real sun so it survives 128-pixel faces)
// and its radiance relative to the sky around it.
constexpr double kSunRadius = 0.025;
constexpr double kSunBoost = 40;
// Radians below the horizon over which the sky fades to black after sunset.
constexpr double kTwilightAngle = 0.2;
constexpr double kGroundBlendAngle = 0.05;
// Used both to encode, when the key sets no gamma, and to decode at the end of shade(); with
// neutral grading the two cancel out.
constexpr double kDisplayGamma = 2.2;

// The finite test comes first because std::clamp passes NaN through; infinities become 0 too, not
// 1.
double clampSkyUnit(double value) {
    return std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0;
}

// Maps 0..1 to an elevation of -90 to 90 degrees, so 0.5 is the horizon. Azimuth is in radians: 0
// looks along -Z, pi/2 along +X.
engine::Vector3 sunDirection(const WorkspaceSceneSkyTextureKey& key) {
    const double elevation = (clampSkyUnit(key.sunElevation) - 0.5) * std::numbers::pi;
    const double azimuth = std::isfinite(key.sunAzimuth) ? key.sunAzimuth : 0;
    return {static_cast<float>(std::sin(azimuth) * std::cos(elevation)),
            static_cast<float>(std::sin(elevation)),
            static_cast<float>(-std::cos(azimuth) * std::cos(elevation))};
}

// The model and the values every direction shares.
struct Sky {
    // Turbidity 0..1 becomes 2..10 for the model. The model lifts a set sun to the horizon, so
    // twilight does the dimming: with the sun 0.1 rad down it is (1 - 0.1 / 0.2) squared, or 0.25,
    // and from 0.2 rad down it is 0.
    explicit Sky(const WorkspaceSceneSkyTextureKey& key)
        : key(key),
          sun(sunDirection(key)),
          model(sun, 2 + 8 * clampSkyUnit(key.turbidity)),
          twilight(sun.y >= 0
                       ? 1.0
                       : std::pow(std::clamp(1 + std::asin(sun.y) / kTwilightAngle, 0.0, 1.0), 2)) {
        // The haze is the mean horizon colour a little above the horizon.
        constexpr int kSamples = 16;
        for (int i = 0; i < kSamples; ++i) {
            const double azimuth = 2 * std::numbers::pi * i / kSamples;
            const RGB value = model.radiance({static_cast<float>(std::sin(azimuth)), 0.1f,
                                              static_cast<float>(-std::cos(azimuth))});
            for (std::size_t k = 0; k < 3; ++k) {
                haze[k] += value[k] / kSamples;
            }
        }
    }

    // Expects a unit view. The order matters: the ground darkens light that already holds the
    // haze, and negative channels are clipped only at the end, after mixing.
    RGB radiance(engine::Vector3 view) const {
        RGB value = model.radiance(view);
        const double mix = 0.6 * clampSkyUnit(key.upperAtmosphereScattering);
        for (std::size_t k = 0; k < 3; ++k) {
            value[k] = value[k] * (1 - mix) + haze[k] * mix;
        }
        const double cosToSun = static_cast<double>(view.x) * sun.x +
                                static_cast<double>(view.y) * sun.y +
                                static_cast<double>(view.z) * sun.z;
        // Compares cosines to avoid an acos per texel. The view.y test cuts the disc off at the
        // horizon.
        if (view.y >= 0 && cosToSun > std::cos(kSunRadius)) {
            for (double& channel : value) {
                channel *= kSunBoost;
            }
        }
        if (view.y < 0) {
            // Ground: the light of the horizon above it times the albedo, blended in below it.
            const double t =
                std::clamp(-std::asin(std::max(view.y, -1.0f)) / kGroundBlendAngle, 0.0, 1.0);
            const double albedo = clampSkyUnit(key.groundAlbedo);
            for (std::size_t k = 0; k < 3; ++k) {
                // Fades from full light to light times albedo over 0.05 rad: halfway down with
                // albedo 0.3 the factor is 0.5 + 0.15 = 0.65.
                value[k] = value[k] * (1 - t) + value[k] * albedo * t;
            }
        }
        for (double& channel : value) {
            channel = std::max(channel, 0.0) * kRadianceScale * twilight;
        }
        return value;
    }

    // Held by reference, so the key must outlive the Sky. Members initialise in this order, and
    // model and twilight both read sun; keep it declared before them.
    const WorkspaceSceneSkyTextureKey& key;
    engine::Vector3 sun;
    PreethamSkyModel model;
    double twilight;
    RGB haze{};
};

std::array<float, 3> shade(const Sky& sky, engine::Vector3 view) {
    const WorkspaceSceneSkyTextureKey& key = sky.key;
    RGB value = sky.radiance(view);
    const double exposure = std::exp2(4 * clampSkyUnit(key.exposure));
    const double gamma = clampSkyUnit(key.gamma) > 0 ? clampSkyUnit(key.gamma) : 1 / kDisplayGamma;
    for (double& channel : value) {
        // Compresses unbounded light into 0..1, which also keeps the base of pow non-negative. At
        // exposure 1 an input of 0.5 gives 0.39, and the default gamma lifts that to about 0.65.
        channel = 1 - std::exp(-channel * exposure);
        channel = std::pow(channel, gamma);
        channel += 0.5 * clampSkyUnit(key.brightness);
        // Contrast pivots on mid grey: at full contrast 0.65 becomes 0.80. Results may leave 0..1
        // here; they are clamped only on the final decode.
        channel = (channel - 0.5) * (1 + clampSkyUnit(key.contrast)) + 0.5;
    }
    // The setting only adds colour: 0 leaves the factor at 1 and 10 doubles each channel's
    // distance from luma.
    const double saturation =
        1 + (std::isfinite(key.saturation) ? std::clamp(key.saturation, 0.0, 10.0) : 0.0) / 10;
    const double luma = 0.2126 * value[0] + 0.7152 * value[1] + 0.0722 * value[2];
    for (double& channel : value) {
        channel = luma + (channel - luma) * saturation;
    }
    if (key.groundColor) {
        const double elevation = std::asin(std::clamp(static_cast<double>(view.y), -1.0, 1.0));
        const double horizon = std::isfinite(key.horizonElevation) ? key.horizonElevation : 0;
        const double blend = clampSkyUnit(key.groundColor->alpha);
        // The ground colour's alpha serves as the width of the blend in radians, not as opacity.
        // With the horizon at 0 and alpha 0.2, a view 0.1 rad below gets half ground; alpha 0
        // gives a hard edge and avoids the division.
        const double t = blend > 0 ? std::clamp((horizon - elevation) / blend, 0.0, 1.0)
                                   : (elevation < horizon ? 1.0 : 0.0);
        const RGB ground{clampSkyUnit(key.groundColor->red), clampSkyUnit(key.groundColor->green),
                         clampSkyUnit(key.groundColor->blue)};
        for (std::size_t k = 0; k < 3; ++k) {
            value[k] = value[k] * (1 - t) + ground[k] * t;
        }
    }
    std::array<float, 3> linear{};
    for (std::size_t k = 0; k < 3; ++k) {
        // Grading and ground colour work on display values, so this comes last: 0.5 is stored as
        // about 0.22.
        linear[k] = static_cast<float>(std::pow(clampSkyUnit(value[k]), kDisplayGamma));
    }
    return linear;
}

}  // namespace

// Samples texel centres: with faceSize 2, columns 0 and 1 give u = -0.5 and 0.5. Faces run +X, -X,
// +Y, -Y, +Z, -Z with the usual cube map orientation, so row 0 is the top of the side faces.
engine::Vector3 SkyCubeRenderer::direction(int face, int column, int row, int faceSize) {
    const double u = (column + 0.5) / faceSize * 2 - 1;
    const double v = (row + 0.5) / faceSize * 2 - 1;
    engine::Vector3 d;
    switch (face) {
        case 0:
            d = {1, static_cast<float>(-v), static_cast<float>(-u)};
            break;
        case 1:
            d = {-1, static_cast<float>(-v), static_cast<float>(u)};
            break;
        case 2:
            d = {static_cast<float>(u), 1, static_cast<float>(v)};
            break;
        case 3:
            d = {static_cast<float>(u), -1, static_cast<float>(-v)};
            break;
        case 4:
            d = {static_cast<float>(u), static_cast<float>(-v), 1};
            break;
        default:
            d = {static_cast<float>(-u), static_cast<float>(-v), -1};
            break;
    }
    return d.normalized();
}

// Goes through the same shade() as render(), so both agree for a direction, but it builds a whole
// Sky per call; use render() for many texels.
std::array<float, 3> SkyCubeRenderer::color(const WorkspaceSceneSkyTextureKey& key,
                                            engine::Vector3 direction) {
    const Sky sky(key);
    return shade(sky, direction.normalized());
}

std::optional<engine::ImageData> SkyCubeRenderer::render(const WorkspaceSceneSkyTextureKey& key,
                                                         int faceSize, std::stop_token stop) {
    if (stop.stop_requested() || faceSize < 1) {
        return std::nullopt;
    }
    const Sky sky(key);
    engine::ImageData image;
    image.width = faceSize;
    image.height = faceSize;
    image.faceCount = 6;
    image.format = engine::PixelFormat::rgba16Float;
    // Four half floats make 8 bytes per texel, times six faces: 128-pixel faces take 786,432
    // bytes. The cast comes first so the product is not computed in int.
    image.bytes.resize(static_cast<std::size_t>(faceSize) * faceSize * 8 * 6);
    std::uint8_t* out = image.bytes.data();
    for (int face = 0; face < 6; ++face) {
        // Checked once per face, so a stop takes effect after at most one more face; the partial
        // image is dropped.
        if (stop.stop_requested()) {
            return std::nullopt;
        }
        for (int row = 0; row < faceSize; ++row) {
            for (int column = 0; column < faceSize; ++column) {
                const std::array<float, 3> c = shade(sky, direction(face, column, row, faceSize));
                const std::uint16_t halves[4] = {halfFromFloat(c[0]), halfFromFloat(c[1]),
                                                 halfFromFloat(c[2]), halfFromFloat(1.0f)};
                // Texels are written in sequence, so the loops must stay in face, row, column
                // order to match the layout.
                std::memcpy(out, halves, 8);
                out += 8;
            }
        }
    }
    if (stop.stop_requested()) {
        return std::nullopt;
    }
    return image;
}

}  // namespace mirel::canvas
