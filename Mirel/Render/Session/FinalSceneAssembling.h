#pragma once

#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "Mirel/Engine/Color.h"
#include "Mirel/Scene/Camera/SceneCameraSettings.h"
#include "Mirel/Scene/Devices/Catalog/ValidatedBundledDeviceDescriptor.h"

namespace mirel::engine {
class Image;
class Node;
struct CameraEffects;
struct ImageData;
}  // namespace mirel::engine

namespace mirel::scene {
struct SceneDeviceAppearanceSettings;
struct SceneDeviceInstance;
struct SceneDirectionalLabelPosition;
struct SceneDirectionalLabelSettings;
enum class SceneDeviceScreenOrientation;
}  // namespace mirel::scene

namespace mirel::canvas {
struct WorkspaceSceneMediaPlacement;
}  // namespace mirel::canvas

namespace mirel::render {

// The screens of one loaded device model: a presentation node holding the model (it turns the
// body for a landscape screen) and one binding per screen surface of the descriptor.
class FinalScreenInstalling {
public:
    virtual ~FinalScreenInstalling() = default;
    // Hands the presentation node (with the model) over, once, to be put into the scene; the
    // installation keeps referring to it afterwards.
    virtual std::unique_ptr<engine::Node> takePresentationRoot() = 0;
    virtual const std::vector<catalog::ValidatedBundledDeviceScreenSurface>& surfaces() const = 0;
    // True when the model has at least one screen material for the surface.
    virtual bool isBound(const std::string& surfaceID) const = 0;
    // Turns the body a quarter turn when the instance's primary screen shows landscape.
    virtual void applyBodyOrientation(const scene::SceneDeviceInstance& instance) = 0;
    // Turns the composed image by the surface's default orientation (plus a quarter turn for
    // landscape) and shows it on the surface; nothing for an unbound surface.
    virtual void install(const engine::ImageData& displayImage, const std::string& surfaceID,
                         scene::SceneDeviceScreenOrientation orientation) = 0;
    // Shows a video frame as it is, at `placement` in the screen's raster, through the texture
    // coordinates, laid on `backing` when one is given (as
    // DeviceScreenInstallation::installPlaced); nothing for an unbound surface.
    virtual void installPlaced(std::shared_ptr<const engine::ImageData> frame,
                               const std::string& surfaceID,
                               scene::SceneDeviceScreenOrientation orientation,
                               const canvas::WorkspaceSceneMediaPlacement& placement,
                               std::optional<engine::Color> backing) = 0;
    // The image the surface shows what was installed through, null when none (or unknown).
    virtual std::shared_ptr<engine::Image> shownImage(const std::string& /*surfaceID*/) const {
        return nullptr;
    }
};

// The articulated parts of one loaded model; `apply` moves every part from its rest pose.
class FinalArticulating {
public:
    virtual ~FinalArticulating() = default;
    virtual void apply(const std::map<std::string, double>& values) = 0;
};

// What the label controller reported after a synchronisation.
enum class FinalLabelOutcome { cleared, installed, failed };

// Builds and keeps the directional label nodes of one scene (container "MirelDirectionalLabels").
class FinalLabelControlling {
public:
    virtual ~FinalLabelControlling() = default;
    virtual FinalLabelOutcome synchronize(const scene::SceneDirectionalLabelSettings& settings,
                                          engine::Node& deviceNode, engine::Node& rootNode) = 0;
    // Removes every label and takes the container out of the scene.
    virtual void clear() = 0;
};

// The canvas's building blocks for devices, camera lens and labels, as the offline session uses
// them: model resolution and loading, screen installations, articulations, device colour and
// appearance, lens effects and label controllers. Shared by every export; called from the
// session's thread.
class FinalSceneAssembling {
public:
    virtual ~FinalSceneAssembling() = default;
    // Throws ProjectOperationFailure (the catalog's failures, the standard cancelled failure).
    virtual catalog::ValidatedBundledDeviceModelDescriptor resolveModel(const std::string& deviceID,
                                                                        std::stop_token stop) = 0;
    // A fresh, independent copy of the model. Throws the loader's failure or
    // support::OperationCancelled.
    virtual std::unique_ptr<engine::Node> loadDevice(
        const catalog::ValidatedBundledDeviceModelDescriptor& descriptor, std::stop_token stop) = 0;
    virtual std::unique_ptr<FinalScreenInstalling> makeScreenInstallation(
        std::unique_ptr<engine::Node> assetNode,
        const catalog::ValidatedBundledDeviceModelDescriptor& descriptor) = 0;
    virtual std::unique_ptr<FinalArticulating> makeArticulationState(
        engine::Node& assetNode,
        const std::vector<scene::ValidatedBundledDeviceArticulation>& definitions) = 0;
    // With a colour, paints the device's colourable materials; without one nothing changes.
    virtual void applyColor(const std::optional<catalog::ValidatedBundledDeviceColor>& color,
                            engine::Node& deviceNode) = 0;
    virtual void applyAppearance(const scene::SceneDeviceAppearanceSettings& settings,
                                 engine::Node& deviceNode) = 0;
    // Depth of field, motion blur, HDR and colour fringe, distances times `documentUnitScale`.
    virtual void applyLensEffects(const scene::SceneCameraSettings::LensEffects& lensEffects,
                                  float documentUnitScale, engine::CameraEffects& effects) = 0;
    virtual std::unique_ptr<FinalLabelControlling> makeLabelController() = 0;
};

}  // namespace mirel::render
