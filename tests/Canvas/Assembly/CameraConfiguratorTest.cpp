/*
 * Checks how camera settings are written onto an engine node that holds a camera. Lengths in the
 * scene, meaning the position and the focus distance, are multiplied by the scale passed in, while
 * clipping planes, angles and effect strengths are copied as they are. A node without a camera is
 * left alone.
 */
#include <gtest/gtest.h>

#include "Mirel/Canvas/Camera/CameraConfigurator.h"
#include "Mirel/Engine/Node.h"

namespace mirel::canvas {
namespace {

TEST(CameraConfigurator, ScalesPositionAndFocusDistanceButNotClippingOrAngles) {
    auto settings = scene::SceneCameraSettings::workspaceDefault();
    settings.rig.pivot = {1, 2, 0};
    settings.rig.cameraLocalPosition = {0, 0, 3};
    settings.fieldOfViewDegrees = 40;
    settings.clipping.zNear = 0.1;
    settings.clipping.zFar = 500;
    settings.imageAdjustments.contrast = 0.25;
    settings.imageAdjustments.vignetteIntensity = 0.5;
    settings.lensEffects.focusBlur.enabled = true;
    settings.lensEffects.focusBlur.focus = 2.8;
    settings.lensEffects.focusBlur.focusDistance = 2.5;
    settings.lensEffects.focusBlur.apertureBladeCount = 8;
    settings.lensEffects.motionBlur = {false, 0.8, {}};
    settings.lensEffects.hdr.enabled = false;
    settings.lensEffects.hdr.averageGray = 0.3;
    settings.lensEffects.hdr.whitePoint = 2;
    settings.lensEffects.colorFringe.strength = 0.4;

    auto node = engine::Node::make("MirelAuthoredPerspectiveCamera");
    // The camera has to be there before configure() is called, since a node without one is
    // skipped.
    node->camera.emplace();
    CameraConfigurator::configure(settings, std::nullopt, 10, *node);
    // The pivot (1, 2, 0) plus the camera's local position (0, 0, 3) is (1, 2, 3), and times 10
    // that gives (10, 20, 30). The focus distance goes from 2.5 to 25 in the same way.
    EXPECT_EQ(node->position, (engine::Vector3{10, 20, 30}));
    const auto& camera = *node->camera;
    EXPECT_FLOAT_EQ(camera.fieldOfViewDegrees, 40);
    EXPECT_FLOAT_EQ(camera.zNear, 0.1f);
    EXPECT_FLOAT_EQ(camera.zFar, 500);
    EXPECT_FLOAT_EQ(camera.effects.contrast, 0.25f);
    EXPECT_FLOAT_EQ(camera.effects.vignettingIntensity, 0.5f);
    EXPECT_TRUE(camera.effects.wantsDepthOfField);
    EXPECT_FLOAT_EQ(camera.effects.fStop, 2.8f);
    EXPECT_FLOAT_EQ(camera.effects.focusDistance, 25);
    EXPECT_EQ(camera.effects.apertureBladeCount, 8);
    // Motion blur off writes 0 whatever its intensity; HDR values are written while HDR is off.
    EXPECT_FLOAT_EQ(camera.effects.motionBlurIntensity, 0);
    EXPECT_FALSE(camera.effects.wantsHDR);
    EXPECT_FLOAT_EQ(camera.effects.averageGray, 0.3f);
    EXPECT_FLOAT_EQ(camera.effects.whitePoint, 2);
    // The test sets neither this factor nor the minimum exposure, so both checks cover values that
    // come without an explicit setting.
    EXPECT_FLOAT_EQ(camera.effects.exposureAdaptationBrighteningSpeedFactor, 0.4f);
    EXPECT_FLOAT_EQ(camera.effects.minimumExposure, -15);
    EXPECT_FLOAT_EQ(camera.effects.colorFringeStrength, 0.4f);

    // Configuring the same node again replaces the earlier result: the intensity of 0.8, held back
    // while the blur was off, now comes through.
    settings.lensEffects.motionBlur.enabled = true;
    CameraConfigurator::configure(settings, std::nullopt, 10, *node);
    EXPECT_FLOAT_EQ(node->camera->effects.motionBlurIntensity, 0.8f);
}

// The pose is not touched either, although position belongs to the node and not to the camera.
TEST(CameraConfigurator, ANodeWithoutACameraKeepsItsPose) {
    auto node = engine::Node::make();
    node->position = {1, 2, 3};
    CameraConfigurator::configure(scene::SceneCameraSettings::workspaceDefault(), std::nullopt, 10,
                                  *node);
    EXPECT_EQ(node->position, (engine::Vector3{1, 2, 3}));
}

}  // namespace
}  // namespace mirel::canvas
