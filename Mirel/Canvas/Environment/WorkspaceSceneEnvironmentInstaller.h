#pragma once

#include <optional>
#include <string_view>

#include "Mirel/Engine/LightingEnvironment.h"

namespace mirel::engine {
class Scene;
}
namespace mirel::scene {
struct SceneEnvironmentSettings;
}

namespace mirel::canvas {

// Writes lighting into an engine scene. Lighting contents are an engine `LightingEnvironment`
// whose source says what it holds (none: no contents; a colour; an equirectangular picture; a
// cube map such as the procedural sky); the scene's own lighting environment is "the scene's
// lighting environment contents" and its intensity. The reflection probe is a direct child of the
// root named "reflection probe" carrying an engine reflection probe.
class WorkspaceSceneEnvironmentInstaller {
public:
    WorkspaceSceneEnvironmentInstaller() = delete;

    static constexpr std::string_view kReflectionProbeNodeName = "reflection probe";
    static constexpr std::string_view kSimpleLightingNodeName = "Mirel Simple Lighting";
    // A probe's intensity setting is in the scene's light units, where 1000 is the nominal
    // strength (1.0) of the engine's probe.
    static constexpr double kProbeIntensityUnit = 1000;

    // Clears the scene's lighting (intensity 1) and the probe's environment, removes the simple
    // lighting node wherever it is and the root's probe node.
    static void reset(engine::Scene& scene);

    // Sets the environment of the root's probe node to `probeContents(contents)` (no contents
    // clear it); nothing without that node or without a probe on it.
    static void synchronizeProbeEnvironment(const engine::LightingEnvironment& contents,
                                            engine::Scene& scene);

    // Removes the root's probe node when the probe is disabled; otherwise creates or updates it
    // (fixed position, scale 100, box extents 10 in its own space, parallax correction, the
    // settings' intensity) and gives it the scene's current lighting as its environment.
    static void synchronizeReflectionProbe(const scene::SceneEnvironmentSettings& settings,
                                           engine::Scene& scene);

    // A colour becomes a 2 x 1 picture of that colour (probes reflect pictures); anything else is
    // returned unchanged.
    static engine::LightingEnvironment probeContents(const engine::LightingEnvironment& contents);

    // The flat colour that lights a linear environment whose two colours are exactly equal, that
    // is not three-dimensional and has no noise; nothing otherwise.
    static std::optional<engine::LightingEnvironment> solidColorContents(
        const scene::SceneEnvironmentSettings& settings);
};

}  // namespace mirel::canvas
