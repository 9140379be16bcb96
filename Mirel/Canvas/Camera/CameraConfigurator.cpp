/*
 * Copies authored camera settings onto an engine node and its camera, narrowing doubles to the
 * engine's floats. configure() resolves the pose, fills the lens and image values, then hands the
 * camera's effects to applyLensEffects(), which can also be called alone to refresh just those.
 * The position and focus distance are multiplied by the document unit scale, so a caller using
 * both functions must pass the same scale to each.
 */
#include "Mirel/Canvas/Camera/CameraConfigurator.h"

#include "Mirel/Engine/CameraEffects.h"
#include "Mirel/Engine/Node.h"
#include "Mirel/Scene/Camera/AuthoredCameraPoseResolver.h"

namespace mirel::canvas::CameraConfigurator {

namespace {
// These adaptation speeds and exposure limits are fixed here rather than read from the scene's
// settings.
constexpr float kBrighteningSpeedFactor = 0.4f;
constexpr float kDarkeningSpeedFactor = 0.6f;
constexpr float kMinimumExposure = -15;
constexpr float kMaximumExposure = 15;
}  // namespace

void configure(const scene::SceneCameraSettings& settings,
               const std::optional<scene::SceneCameraOrientation>& orientationOverride,
               float documentUnitScale, engine::Node& cameraNode) {
    // A node without a camera is left wholly unchanged, its position and orientation included.
    if (!cameraNode.camera) {
        return;
    }
    // The rig and the optional override are resolved together, so position and orientation come
    // from one pose.
    const auto pose = scene::AuthoredCameraPoseResolver::resolve(settings.rig, orientationOverride);
    // Only the position is scaled; the orientation is a rotation and has no length.
    cameraNode.position = {pose.positionX * documentUnitScale, pose.positionY * documentUnitScale,
                           pose.positionZ * documentUnitScale};
    cameraNode.orientation = {pose.orientation.x, pose.orientation.y, pose.orientation.z,
                              pose.orientation.w};
    auto& camera = *cameraNode.camera;
    camera.fieldOfViewDegrees = static_cast<float>(settings.fieldOfViewDegrees);
    camera.zNear = static_cast<float>(settings.clipping.zNear);
    camera.zFar = static_cast<float>(settings.clipping.zFar);
    camera.automaticallyAdjustsZRange = settings.clipping.automaticallyAdjustsZRange;
    camera.effects.contrast = static_cast<float>(settings.imageAdjustments.contrast);
    camera.effects.saturation = static_cast<float>(settings.imageAdjustments.saturation);
    camera.effects.vignettingPower = static_cast<float>(settings.imageAdjustments.vignettePower);
    camera.effects.vignettingIntensity =
        static_cast<float>(settings.imageAdjustments.vignetteIntensity);
    applyLensEffects(settings.lensEffects, documentUnitScale, camera.effects);
}

// Assigns its effect fields on every call, whether or not an effect is enabled, so values from
// earlier settings do not linger. Contrast, saturation and vignetting are left to configure().
void applyLensEffects(const scene::SceneCameraSettings::LensEffects& lensEffects,
                      float documentUnitScale, engine::CameraEffects& effects) {
    const auto& focus = lensEffects.focusBlur;
    effects.wantsDepthOfField = focus.enabled;
    effects.fStop = static_cast<float>(focus.focus);
    // Multiplied as doubles and narrowed once at the end: a distance of 250 at scale 0.01 gives
    // 2.5.
    effects.focusDistance =
        static_cast<float>(focus.focusDistance * static_cast<double>(documentUnitScale));
    effects.focalBlurSampleCount = static_cast<int>(focus.focalBlurSampleCount);
    effects.apertureBladeCount = static_cast<int>(focus.apertureBladeCount);
    // Motion blur gets no separate switch here, so a disabled one is written as intensity 0.
    effects.motionBlurIntensity =
        lensEffects.motionBlur.enabled ? static_cast<float>(lensEffects.motionBlur.intensity) : 0;
    const auto& hdr = lensEffects.hdr;
    // The flags are copied independently: exposure adaptation can be requested while HDR is off,
    // and the values below are written either way.
    effects.wantsHDR = hdr.enabled;
    effects.wantsExposureAdaptation = hdr.exposureAdaptationEnabled;
    effects.averageGray = static_cast<float>(hdr.averageGray);
    effects.exposureOffset = static_cast<float>(hdr.exposureOffset);
    effects.whitePoint = static_cast<float>(hdr.whitePoint);
    effects.exposureAdaptationBrighteningSpeedFactor = kBrighteningSpeedFactor;
    effects.exposureAdaptationDarkeningSpeedFactor = kDarkeningSpeedFactor;
    effects.minimumExposure = kMinimumExposure;
    effects.maximumExposure = kMaximumExposure;
    // Colour fringe is copied without an enabled test, so its strength and intensity alone carry
    // the setting.
    effects.colorFringeStrength = static_cast<float>(lensEffects.colorFringe.strength);
    effects.colorFringeIntensity = static_cast<float>(lensEffects.colorFringe.intensity);
}

}  // namespace mirel::canvas::CameraConfigurator
