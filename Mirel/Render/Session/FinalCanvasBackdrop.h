#pragma once

#include "Mirel/Render/Session/FinalBackdropProviding.h"

namespace mirel::canvas {
class WorkspaceSceneEnvironmentContentResolver;
class WorkspaceSceneSkyFactory;
}  // namespace mirel::canvas

namespace mirel::render {

class FinalRenderResources;

// The offline backdrop made of the live canvas's own building blocks: its gradient and media
// renderers, its sky factory, environment resolver and environment installer, so that a frame
// matches what the canvas shows. The resolver and the sky factory are the shared render
// resources' own, so every export reuses their cached images; `resources` must outlive this.
class FinalCanvasBackdrop final : public FinalBackdropProviding {
public:
    explicit FinalCanvasBackdrop(FinalRenderResources& resources);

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
    std::optional<FinalEnvironmentContents> environmentImage(
        const scene::SceneEnvironmentSettings& settings,
        const std::optional<FinalMediaLocation>& imageFile, std::stop_token stop) override;
    std::optional<FinalEnvironmentContents> reflectionProbeImage(
        const scene::SceneEnvironmentSettings& settings, std::stop_token stop) override;
    std::optional<engine::Color> solidColorContents(
        const scene::SceneEnvironmentSettings& settings) override;
    void synchronizeReflectionProbe(const scene::SceneEnvironmentSettings& settings,
                                    engine::Scene& scene) override;
    void synchronizeProbeEnvironment(const FinalEnvironmentContents& contents,
                                     engine::Scene& scene) override;

private:
    canvas::WorkspaceSceneEnvironmentContentResolver& environment_;
    canvas::WorkspaceSceneSkyFactory& sky_;
};

}  // namespace mirel::render
