/*
 * Checks the sky's colours by direction, the cube map rendered from them and the factory that
 * caches the finished texture. A key describes the sky; `color` evaluates it for one direction,
 * `render` fills the six faces, and `texture` hands out an image for the key or nothing when the
 * request is stopped. The colour tests compare directions with each other instead of fixing exact
 * values, so they pin the shape of the sky and leave its tuning free. The cache tests compare
 * image handles, not pixels.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <stop_token>

#include "Mirel/Canvas/Background/WorkspaceSceneHalfFloat.h"
#include "Mirel/Canvas/Sky/WorkspaceSceneSkyCubeRenderer.h"
#include "Mirel/Canvas/Sky/WorkspaceSceneSkyFactory.h"
#include "Mirel/Engine/Image.h"
#include "Mirel/Scene/Background/SceneBackgroundSettings.h"

namespace mirel::canvas {
namespace {

using SkyRenderer = WorkspaceSceneSkyCubeRenderer;

// A clear day: the sun 45 degrees up towards -Z, neutral tone settings.
WorkspaceSceneSkyTextureKey afternoon() {
    WorkspaceSceneSkyTextureKey key;
    key.turbidity = 0;
    // Elevation is stored as a fraction with the horizon at 0.5 and 180 degrees per unit, so 45
    // degrees up gives 0.75.
    key.sunElevation = 0.5 + 45.0 / 180.0;
    key.gamma = 0.45;
    key.groundAlbedo = 0.5;
    return key;
}

float luminance(const std::array<float, 3>& c) {
    return 0.2126f * c[0] + 0.7152f * c[1] + 0.0722f * c[2];
}

// Gives a unit vector with azimuth 0 towards -Z, 90 towards +X and 180 towards +Z. The sun of
// `afternoon` therefore stands at `atElevation(45, 0)`, which is about (0, 0.707, -0.707).
engine::Vector3 atElevation(double degrees, double azimuthDegrees) {
    const double e = degrees * std::numbers::pi / 180;
    const double a = azimuthDegrees * std::numbers::pi / 180;
    return {static_cast<float>(std::sin(a) * std::cos(e)), static_cast<float>(std::sin(e)),
            static_cast<float>(-std::cos(a) * std::cos(e))};
}

TEST(WorkspaceSceneSkyFactoryTest, DaylightHasTheShapeOfARealSky) {
    const auto key = afternoon();
    const auto zenith = SkyRenderer::color(key, {0, 1, 0});
    const auto horizonAway = SkyRenderer::color(key, atElevation(3, 180));
    const auto sun = SkyRenderer::color(key, atElevation(45, 0));
    const auto nearSun = SkyRenderer::color(key, atElevation(30, 0));
    // The zenith is darker and bluer than the horizon away from the sun.
    EXPECT_LT(luminance(zenith), luminance(horizonAway));
    EXPECT_GT(zenith[2] / zenith[0], horizonAway[2] / horizonAway[0]);
    EXPECT_GT(zenith[2], zenith[0]);
    // The sun's direction is the brightest; the sky around it is brighter than elsewhere.
    for (const auto& other : {zenith, horizonAway, nearSun}) {
        EXPECT_GT(luminance(sun), luminance(other));
    }
    // Both directions are 30 degrees up, so height above the horizon can't explain the difference:
    // one lies 15 degrees from the sun, the other 105.
    EXPECT_GT(luminance(nearSun), luminance(SkyRenderer::color(key, atElevation(30, 180))));
    // A sun set well below the horizon leaves a dark sky.
    auto night = key;
    // By the same scale, (0.3 - 0.5) * 180 puts the sun 36 degrees below the horizon.
    night.sunElevation = 0.3;
    EXPECT_LT(luminance(SkyRenderer::color(night, {0, 1, 0})), 0.001f);
}

TEST(WorkspaceSceneSkyFactoryTest, GroundColourReplacesTheSkyBelowTheHorizonElevation) {
    auto key = afternoon();
    // The fourth component is 0, yet green is expected back at full strength below the horizon, so
    // it must not scale the ground colour.
    key.groundColor = scene::SceneBackgroundColor{0, 1, 0, 0};
    const auto below = SkyRenderer::color(key, atElevation(-10, 90));
    EXPECT_NEAR(below[0], 0, 1e-6);
    EXPECT_NEAR(below[1], 1, 1e-6);
    const auto above = SkyRenderer::color(key, atElevation(10, 90));
    // The ground colour has no blue at all, so this fails if it spreads above the horizon.
    EXPECT_GT(above[2], above[1] * 0.5f);
}

TEST(WorkspaceSceneSkyFactoryTest, CubeFacesFollowTheEngineLayout) {
    const auto key = afternoon();
    const auto cube = SkyRenderer::render(key, 8);
    ASSERT_TRUE(cube);
    EXPECT_TRUE(cube->isCubeMap());
    EXPECT_TRUE(cube->isValid());
    // Face +Y (index 2), texel (3, 3) looks almost straight up.
    const engine::Vector3 up = SkyRenderer::direction(2, 3, 3, 8);
    EXPECT_GT(up.y, 0.9f);
    // Faces are stored one after another, 64 texels each at this size, with rows inside them and 8
    // bytes per texel: (128 + 24 + 3) * 8 = 1240. Red is the first of the 16-bit half floats
    // there.
    const std::size_t offset = (2 * 64 + 3 * 8 + 3) * 8;
    std::uint16_t red = 0;
    std::memcpy(&red, cube->bytes.data() + offset, 2);
    // The tolerance leaves room for the rounding to half precision, which stays under 0.0005 for
    // values below 2.
    EXPECT_NEAR(floatFromHalf(red), SkyRenderer::color(key, up)[0], 1e-3);
    // Face -Z (index 5) centre looks along -Z, face +X right edge towards -Z.
    EXPECT_LT(SkyRenderer::direction(5, 4, 4, 8).z, -0.9f);
    EXPECT_LT(SkyRenderer::direction(0, 7, 4, 8).z, -0.6f);
}

TEST(WorkspaceSceneSkyFactoryTest, CachesTheLastTextureByKey) {
    WorkspaceSceneSkyFactory factory;
    const auto key = afternoon();
    const auto first = factory.texture(key);
    ASSERT_TRUE(first && first->value);
    EXPECT_EQ(first->value->width(), WorkspaceSceneSkyCubeRenderer::kFaceSize);
    EXPECT_EQ(factory.texture(key)->value, first->value);

    // Intensities and usage are not part of the key.
    scene::SceneSkyBackgroundSettings settings;
    settings.turbidity = key.turbidity;
    settings.sunElevation = key.sunElevation;
    settings.gamma = key.gamma;
    settings.groundAlbedo = key.groundAlbedo;
    settings.backgroundIntensity = 5;
    settings.lightingIntensity = 3;
    settings.useAsLighting = true;
    // Fields that `afternoon` leaves alone take part in the comparison too, so `make` must turn
    // default settings into the same values that a default key has.
    EXPECT_EQ(WorkspaceSceneSkyTextureKey::make(settings), key);

    auto withGround = key;
    withGround.groundColor = scene::SceneBackgroundColor{0, 0, 0, 1};
    const auto second = factory.texture(withGround);
    ASSERT_TRUE(second);
    EXPECT_NE(second->value, first->value);

    factory.clearCache();
    // The key is the same as for `second`, so only the cleared cache accounts for a new image.
    const auto third = factory.texture(withGround);
    ASSERT_TRUE(third);
    EXPECT_NE(third->value, second->value);
}

TEST(WorkspaceSceneSkyFactoryTest, CancelledRequestsKeepThePreviousTexture) {
    WorkspaceSceneSkyFactory factory;
    const auto key = afternoon();
    const auto first = factory.texture(key);
    ASSERT_TRUE(first);
    std::stop_source stop;
    // Stopping before the call makes the outcome independent of timing. The changed exposure below
    // gives a key the cache can't answer, so the request would really have to render.
    stop.request_stop();
    auto other = key;
    other.exposure = 0.5;
    EXPECT_FALSE(factory.texture(other, stop.get_token()));
    // The stopped request must neither store a partial result nor drop the cached one.
    EXPECT_EQ(factory.texture(key)->value, first->value);
}

}  // namespace
}  // namespace mirel::canvas
