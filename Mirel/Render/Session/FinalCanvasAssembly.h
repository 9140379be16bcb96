#pragma once

#include "Mirel/Render/Session/FinalSceneAssembling.h"

namespace mirel::catalog {
class BundledDeviceModelResolver;
}

namespace mirel::render {

// The offline scene assembly made of the live canvas's own building blocks: the catalog's model
// resolver, the shared device scene cache (each model file read once per process), screen
// installations, articulation and appearance states, the device colour, the camera lens
// configurator and the label controller.
class FinalCanvasAssembly final : public FinalSceneAssembling {
public:
    explicit FinalCanvasAssembly(catalog::BundledDeviceModelResolver& resolver);

    catalog::ValidatedBundledDeviceModelDescriptor resolveModel(const std::string& deviceID,
                                                                std::stop_token stop) override;
    std::unique_ptr<engine::Node> loadDevice(
        const catalog::ValidatedBundledDeviceModelDescriptor& descriptor,
        std::stop_token stop) override;
    std::unique_ptr<FinalScreenInstalling> makeScreenInstallation(
        std::unique_ptr<engine::Node> assetNode,
        const catalog::ValidatedBundledDeviceModelDescriptor& descriptor) override;
    std::unique_ptr<FinalArticulating> makeArticulationState(
        engine::Node& assetNode,
        const std::vector<scene::ValidatedBundledDeviceArticulation>& definitions) override;
    void applyColor(const std::optional<catalog::ValidatedBundledDeviceColor>& color,
                    engine::Node& deviceNode) override;
    void applyAppearance(const scene::SceneDeviceAppearanceSettings& settings,
                         engine::Node& deviceNode) override;
    void applyLensEffects(const scene::SceneCameraSettings::LensEffects& lensEffects,
                          float documentUnitScale, engine::CameraEffects& effects) override;
    std::unique_ptr<FinalLabelControlling> makeLabelController() override;

private:
    catalog::BundledDeviceModelResolver& resolver_;
};

}  // namespace mirel::render
