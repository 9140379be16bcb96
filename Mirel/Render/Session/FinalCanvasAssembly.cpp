/*
 * Puts the canvas's device, screen, articulation, label and camera code behind the interfaces the
 * offline session works with. Small adapters own one canvas object each and forward to it, and the
 * factory methods hand them out as unique pointers, so their state lives as long as the caller
 * keeps them. A device starts as a resolved descriptor, is loaded as a node, and passes with that
 * node into its screen installation. Colour, appearance and lens effects are applied straight to
 * the objects given, and no record of them is kept here.
 */
#include "Mirel/Render/Session/FinalCanvasAssembly.h"

#include "Mirel/Canvas/Assembly/DeviceNodeConfigurator.h"
#include "Mirel/Canvas/Assembly/DeviceScreenInstallation.h"
#include "Mirel/Canvas/Assembly/ScreenSurfaceBinding.h"
#include "Mirel/Canvas/Camera/CameraConfigurator.h"
#include "Mirel/Canvas/Devices/BundledDeviceAssetLoader.h"
#include "Mirel/Canvas/Devices/DeviceAppearanceState.h"
#include "Mirel/Canvas/Devices/DeviceArticulationState.h"
#include "Mirel/Canvas/Labels/WorkspaceSceneLabelController.h"
#include "Mirel/Catalog/Devices/Index/BundledDeviceModelResolver.h"
#include "Mirel/Engine/CameraEffects.h"
#include "Mirel/Engine/Image.h"
#include "Mirel/Engine/Node.h"

namespace mirel::render {
namespace {

// Owns one device's screen installation and adds one thing to plain forwarding: after each install
// it marks the shown image to drop its CPU pixels.
class CanvasScreenInstallation final : public FinalScreenInstalling {
public:
    CanvasScreenInstallation(std::unique_ptr<engine::Node> asset,
                             const catalog::ValidatedBundledDeviceModelDescriptor& descriptor)
        : installation_(std::move(asset), descriptor) {}
    // Hands the node tree over to the caller, who owns it from then on.
    std::unique_ptr<engine::Node> takePresentationRoot() override {
        return installation_.takePresentationRoot();
    }
    const std::vector<catalog::ValidatedBundledDeviceScreenSurface>& surfaces() const override {
        return installation_.surfaces();
    }
    bool isBound(const std::string& surfaceID) const override {
        // A surface the installation has no binding for counts as unbound, the same as a binding
        // that is not bound, so an unknown id gives false and no error.
        const canvas::ScreenSurfaceBinding* binding = installation_.binding(surfaceID);
        return binding != nullptr && binding->isBound();
    }
    void applyBodyOrientation(const scene::SceneDeviceInstance& instance) override {
        installation_.applyBodyOrientation(instance);
    }
    void install(const engine::ImageData& image, const std::string& surfaceID,
                 scene::SceneDeviceScreenOrientation orientation) override {
        installation_.install(image, surfaceID, orientation);
        // Comes after the install, because the flag is set on the image the binding holds at that
        // moment; set earlier it would miss the new image.
        releasePixelsOnceUploaded(surfaceID);
    }
    void installPlaced(std::shared_ptr<const engine::ImageData> frame, const std::string& surfaceID,
                       scene::SceneDeviceScreenOrientation orientation,
                       const canvas::WorkspaceSceneMediaPlacement& placement,
                       std::optional<engine::Color> backing) override {
        installation_.installPlaced(frame, surfaceID, orientation, placement, backing);
        releasePixelsOnceUploaded(surfaceID);
    }
    // Null both for a surface without a binding and for one whose binding holds no image.
    std::shared_ptr<engine::Image> shownImage(const std::string& surfaceID) const override {
        const canvas::ScreenSurfaceBinding* binding = installation_.binding(surfaceID);
        return binding != nullptr ? binding->installedImage() : nullptr;
    }

private:
    // Only the export's own renderer draws the picture, and nothing reads it back: its CPU copy
    // goes once the texture has it.
    void releasePixelsOnceUploaded(const std::string& surfaceID) {
        const canvas::ScreenSurfaceBinding* binding = installation_.binding(surfaceID);
        if (binding != nullptr && binding->installedImage()) {
            binding->installedImage()->setReleasesPixelsOnceUploaded(true);
        }
    }

    canvas::DeviceScreenInstallation installation_;
};

class CanvasArticulation final : public FinalArticulating {
public:
    // The state is built once for the asset and kept, so that repeated apply() calls work on the
    // same object.
    CanvasArticulation(engine::Node& asset,
                       const std::vector<scene::ValidatedBundledDeviceArticulation>& definitions)
        : state_(asset, definitions) {}
    void apply(const std::map<std::string, double>& values) override { state_.apply(values); }

private:
    canvas::DeviceArticulationState state_;
};

// Keeps one label controller across calls, so synchronize() and clear() act on the same object,
// and restates its result in the session's own terms.
class CanvasLabels final : public FinalLabelControlling {
public:
    FinalLabelOutcome synchronize(const scene::SceneDirectionalLabelSettings& settings,
                                  engine::Node& deviceNode, engine::Node& rootNode) override {
        switch (controller_.synchronize(settings, deviceNode, rootNode)) {
            case canvas::WorkspaceSceneLabelSynchronizationResult::empty:
                return FinalLabelOutcome::cleared;
            case canvas::WorkspaceSceneLabelSynchronizationResult::synchronized:
                return FinalLabelOutcome::installed;
            case canvas::WorkspaceSceneLabelSynchronizationResult::failed:
                // Leaves the switch for the shared return below, so a result that no case names
                // also counts as failed.
                break;
        }
        return FinalLabelOutcome::failed;
    }
    void clear() override { controller_.clear(); }

private:
    canvas::WorkspaceSceneLabelController controller_;
};

}  // namespace

// Keeps only a reference to the resolver, which must therefore outlive this object.
FinalCanvasAssembly::FinalCanvasAssembly(catalog::BundledDeviceModelResolver& resolver)
    : resolver_(resolver) {}

catalog::ValidatedBundledDeviceModelDescriptor FinalCanvasAssembly::resolveModel(
    const std::string& deviceID, std::stop_token stop) {
    return resolver_.resolveModel(deviceID, stop);
}

std::unique_ptr<engine::Node> FinalCanvasAssembly::loadDevice(
    const catalog::ValidatedBundledDeviceModelDescriptor& descriptor, std::stop_token stop) {
    // One renderer alone draws an export's devices and nothing reads their meshes back.
    return canvas::BundledDeviceAssetLoader::loadDevice(
        descriptor, stop, canvas::BundledDeviceSceneCache::InstanceUse::drawnOnly);
}

std::unique_ptr<FinalScreenInstalling> FinalCanvasAssembly::makeScreenInstallation(
    std::unique_ptr<engine::Node> assetNode,
    const catalog::ValidatedBundledDeviceModelDescriptor& descriptor) {
    // The node moves into the installation; the caller gets a tree back through
    // takePresentationRoot().
    return std::make_unique<CanvasScreenInstallation>(std::move(assetNode), descriptor);
}

std::unique_ptr<FinalArticulating> FinalCanvasAssembly::makeArticulationState(
    engine::Node& assetNode,
    const std::vector<scene::ValidatedBundledDeviceArticulation>& definitions) {
    return std::make_unique<CanvasArticulation>(assetNode, definitions);
}

void FinalCanvasAssembly::applyColor(
    const std::optional<catalog::ValidatedBundledDeviceColor>& color, engine::Node& deviceNode) {
    canvas::DeviceNodeConfigurator::applyColor(color, deviceNode);
}

void FinalCanvasAssembly::applyAppearance(const scene::SceneDeviceAppearanceSettings& settings,
                                          engine::Node& deviceNode) {
    // The state object is a temporary made for this one call, unlike the articulation state, which
    // the caller can keep between calls.
    canvas::DeviceAppearanceState(deviceNode).apply(settings);
}

void FinalCanvasAssembly::applyLensEffects(
    const scene::SceneCameraSettings::LensEffects& lensEffects, float documentUnitScale,
    engine::CameraEffects& effects) {
    canvas::CameraConfigurator::applyLensEffects(lensEffects, documentUnitScale, effects);
}

std::unique_ptr<FinalLabelControlling> FinalCanvasAssembly::makeLabelController() {
    // Each call makes a new controller, so each caller synchronises and clears through its own.
    return std::make_unique<CanvasLabels>();
}

}  // namespace mirel::render
