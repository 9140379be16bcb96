#pragma once

#include <stop_token>
#include <vector>

namespace mirel::catalog {
class SceneDeviceCatalogValidating;
class SceneDeviceScreenCatalogValidating;
}  // namespace mirel::catalog

namespace mirel::scene {
class SceneDeviceArticulationCatalogValidating;
class SceneDirectionalLabelFontValidating;
class SceneEnvironmentPresetValidating;
class SceneGradientPresetCatalogValidating;
struct SceneDocument;
struct SceneOperationPayload;
}  // namespace mirel::scene

namespace mirel::agenttool {

// The installed catalog's checks that the user's use cases make before they build an operation,
// applied to the agent's operations. A missing check refuses the operations that need it: an
// unchecked device must not reach the scene.
struct AgentCatalogChecks {
    const catalog::SceneDeviceCatalogValidating* devices = nullptr;
    const catalog::SceneDeviceScreenCatalogValidating* screens = nullptr;
    const scene::SceneDeviceArticulationCatalogValidating* articulations = nullptr;
    const scene::SceneGradientPresetCatalogValidating* gradients = nullptr;
    const scene::SceneEnvironmentPresetValidating* environments = nullptr;
    const scene::SceneDirectionalLabelFontValidating* fonts = nullptr;

    // Devices added, duplicated (from `document`, the one the operations apply to) or swapped in
    // must be installed with a supported variant, colour, model and articulation values; a colour
    // must be one the device offers; a screen presentation must name a screen of the device;
    // articulation values must be in the device's range (they are brought to the value the
    // catalog stores, as the user's edits are). A background or environment shown from a gradient
    // preset or an environment preset must name an installed one, and every font the labels use
    // must be installed. Throws ProjectOperationFailure naming the operation (1-based) and what
    // it asked for.
    void check(std::vector<scene::SceneOperationPayload>& operations,
               const scene::SceneDocument& document, std::stop_token stop) const;
};

}  // namespace mirel::agenttool
