/*
 * Copies the scene's sky settings into a key as they are, without clamping.
 */
#include "Mirel/Canvas/Sky/WorkspaceSceneSkyTextureKey.h"

#include "Mirel/Scene/Background/SceneSkyBackgroundSettings.h"

namespace mirel::canvas {

WorkspaceSceneSkyTextureKey WorkspaceSceneSkyTextureKey::make(
    const scene::SceneSkyBackgroundSettings& sky) {
    // Filled by position, so the order must follow the member declarations; two swapped doubles
    // would still compile.
    return {sky.horizonElevation,
            sky.turbidity,
            sky.sunAzimuth,
            sky.sunElevation,
            sky.upperAtmosphereScattering,
            sky.groundAlbedo,
            sky.groundColor,
            sky.gamma,
            sky.exposure,
            sky.brightness,
            sky.contrast,
            sky.saturation};
}

}  // namespace mirel::canvas
