#pragma once

namespace mirel::engine {

enum class Multisampling { none = 1, x2 = 2, x4 = 4 };

// Every lens and post effect of a camera, as plain settings. Defaults leave the image as the
// scene lit it (effects off, neutral grading, 4x multisampling).
struct CameraEffects {
    // High dynamic range with tone mapping: each frame is exposed so its log-average luminance
    // lands on `averageGray` (at once, or over time with exposure adaptation), brightened by
    // `exposureOffset` stops. The tone curve then rolls highlights off on luminance: luminance is
    // divided by `whitePoint` (lower values brighten the highlights) and mapped by extended
    // Reinhard reaching white at 4; colours keep their hue until they must pale to fit.
    bool wantsHDR = false;
    float averageGray = 0.18f;
    float exposureOffset = 0;
    float whitePoint = 1;

    // Exposure adaptation: the exposure follows the scene's brightness over time, moving at the
    // given speed factors (per second, fraction of the remaining difference) and clamped to
    // [minimumExposure, maximumExposure] stops.
    bool wantsExposureAdaptation = false;
    float exposureAdaptationBrighteningSpeedFactor = 0.4f;
    float exposureAdaptationDarkeningSpeedFactor = 0.6f;
    float minimumExposure = -15;
    float maximumExposure = 15;

    // Depth of field of a thin lens: f-number, focus distance in scene units, samples per pixel
    // and the aperture's blade count (the bokeh polygon). The focal length follows from the
    // field of view and `sensorHeight` (millimetres, vertical).
    bool wantsDepthOfField = false;
    float fStop = 5.6f;
    float focusDistance = 2.5f;
    int focalBlurSampleCount = 25;
    int apertureBladeCount = 6;
    float sensorHeight = 24;

    // Motion blur from camera and object motion since the previous frame; 0 is off.
    float motionBlurIntensity = 0;

    // Chromatic aberration toward the frame's edges; 0 strength or intensity is off.
    float colorFringeStrength = 0;
    float colorFringeIntensity = 0;

    // Vignette: darkening by intensity * (distance from centre)^power; 0 intensity is off.
    float vignettingPower = 0;
    float vignettingIntensity = 0;

    // Colour grading after tone mapping: contrast 0 and saturation 1 leave colours unchanged.
    float contrast = 0;
    float saturation = 1;

    Multisampling multisampling = Multisampling::x4;

    friend bool operator==(const CameraEffects&, const CameraEffects&) = default;
};

}  // namespace mirel::engine
