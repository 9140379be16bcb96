#pragma once

#include "Mirel/Render/Session/SceneKitFinalBackdropProviding.h"

namespace mirel::canvas {
class WorkspaceSceneEnvironmentContentResolver;
class WorkspaceSceneSkyFactory;
}  // namespace mirel::canvas

namespace mirel::render {

class SceneKitFinalRenderResources;

// The offline backdrop made of the live canvas's own building blocks: its gradient and media
// renderers, its sky factory, environment resolver and environment installer, so that a frame
// matches what the canvas shows. The resolver and the sky factory are the shared render
// resources' own, so every export reuses their cached images; `resources` must outlive this.
class SceneKitFinalCanvasBackdrop final : public SceneKitFinalBackdropProviding {
public:
    explicit SceneKitFinalCanvasBackdrop(SceneKitFinalRenderResources& resources);

    std::optional<engine::ImageData> gradientImage(const scene::SceneBackgroundSettings& settings,
                                                   int width, int height,
                                                   std::stop_token stop) override;
    std::optional<engine::ImageData> composeMedia(
        const engine::ImageData& source,
        const scene::SceneBackgroundMediaPresentation& presentation,
        const scene::SceneBackgroundColor& backgroundColor, int width, int height,
        std::optional<double> verticalScrollProgress, std::stop_token stop) override;
    std::shared_ptr<engine::Image> skyTexture(const scene::SceneSkyBackgroundSettings& sky,
                                              std::stop_token stop) override;
    std::optional<SceneKitFinalEnvironmentContents> environmentImage(
        const scene::SceneEnvironmentSettings& settings,
        const std::optional<SceneKitFinalMediaLocation>& imageFile, std::stop_token stop) override;
    std::optional<SceneKitFinalEnvironmentContents> reflectionProbeImage(
        const scene::SceneEnvironmentSettings& settings, std::stop_token stop) override;
    std::optional<engine::Color> solidColorContents(
        const scene::SceneEnvironmentSettings& settings) override;
    void synchronizeReflectionProbe(const scene::SceneEnvironmentSettings& settings,
                                    engine::Scene& scene) override;
    void synchronizeProbeEnvironment(const SceneKitFinalEnvironmentContents& contents,
                                     engine::Scene& scene) override;

private:
    canvas::WorkspaceSceneEnvironmentContentResolver& environment_;
    canvas::WorkspaceSceneSkyFactory& sky_;
};

}  // namespace mirel::render
