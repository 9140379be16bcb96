#pragma once

#include <optional>

#include "Mirel/Scene/Background/SceneBackgroundColor.h"

namespace mirel::scene {
struct SceneSkyBackgroundSettings;
}

namespace mirel::canvas {

// The twelve sky parameters that shape the sky texture. How the texture is used (as background,
// as lighting, at which intensity) is not part of it.
struct WorkspaceSceneSkyTextureKey {
    double horizonElevation = 0;
    double turbidity = 0;
    double sunAzimuth = 0;
    double sunElevation = 0;
    double upperAtmosphereScattering = 0;
    double groundAlbedo = 0;
    std::optional<scene::SceneBackgroundColor> groundColor;
    double gamma = 0;
    double exposure = 0;
    double brightness = 0;
    double contrast = 0;
    double saturation = 0;

    friend bool operator==(const WorkspaceSceneSkyTextureKey&,
                           const WorkspaceSceneSkyTextureKey&) = default;

    static WorkspaceSceneSkyTextureKey make(const scene::SceneSkyBackgroundSettings& sky);
};

}  // namespace mirel::canvas
