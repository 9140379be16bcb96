#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "Mirel/Canvas/Live/Playback/VideoPlayer.h"
#include "Mirel/Canvas/Live/Scene/WorkspaceCanvasSceneParts.h"
#include "Mirel/Canvas/Sky/WorkspaceSceneSkyTexture.h"
#include "Mirel/Engine/LightingEnvironment.h"

namespace mirel::canvas {

class WorkspaceSceneBackgroundMediaController;
class WorkspaceSceneBackgroundProgressiveGradientController;
class WorkspaceSceneSkyFactory;

// Puts the project's background into the live canvas's scene as offline export draws it, from
// the same building blocks: a solid colour or transparency at once; gradients rasterised
// progressively (preview, then the 768-pixel raster) off the main thread; images, desktop
// snapshots and videos through the media controller (a video plays with its sound at full
// volume); the procedural sky made by the sky factory (debounced by 0.18 s while it is being
// edited), optionally borrowing the scene's lighting environment, which is given back when the
// sky stops lighting the scene. An unchanged update repeats no expensive work; late results of
// superseded work are dropped. Main thread only.
class WorkspaceSceneBackgroundController final : public WorkspaceSceneBackgroundControlling {
public:
    static constexpr auto kSkyDebounce = std::chrono::milliseconds(180);

    WorkspaceSceneBackgroundController(WorkspaceSceneWorkScheduling& scheduler,
                                       std::shared_ptr<WorkspaceSceneSkyFactory> skyFactory,
                                       AudioOutputFactory audioOutput = nullptr);
    ~WorkspaceSceneBackgroundController() override;

    void update(engine::Scene& scene, const scene::SceneBackgroundSettings& settings,
                const std::optional<WorkspaceSceneProjectFile>& mediaFile,
                WorkspaceSceneSize canvasSize, double timelineTime, bool isPlaying,
                std::optional<double> playbackHostTime) override;
    void reset() override;
    bool isCurrentContentSettled() const override { return isCurrentContentSettled_; }
    bool requiresContinuousFrames() const override;
    bool takePictureChange() override { return std::exchange(pictureChanged_, false); }

    WorkspaceSceneBackgroundMediaController& mediaController();
    bool isSkyPending() const { return skyTask_.has_value(); }

private:
    void attach(engine::Scene& scene);
    void presentInvalidInput(engine::Scene& scene);
    void clearBackground(engine::Scene& scene);
    void restoreLighting(engine::Scene& scene);
    void cancelGradientRequest();
    void requestGradient(const scene::SceneBackgroundSettings& settings,
                         WorkspaceSceneSize rasterSize);
    void installBackground(std::shared_ptr<engine::Image> image, bool isPanorama = false);
    void presentSky(const scene::SceneSkyBackgroundSettings& sky, bool immediately,
                    engine::Scene& scene);
    void applySky(const std::shared_ptr<engine::Image>& texture,
                  const scene::SceneSkyBackgroundSettings& sky, engine::Scene& scene);
    void requestSky(const WorkspaceSceneSkyTextureKey& key, bool immediately);
    void cancelSkyRequest();
    void skyDidArrive(const WorkspaceSceneSkyTextureKey& key, std::uint64_t generation,
                      std::optional<WorkspaceSceneSkyTexture> texture);
    void installMediaFrame(std::shared_ptr<engine::Image> frame,
                           const WorkspaceSceneProjectFile& file,
                           const scene::SceneBackgroundMediaReference& reference);
    void mediaStateDidChange();
    const std::optional<scene::SceneBackgroundMediaSettings>* mediaSettings(
        const scene::SceneBackgroundSettings& settings) const;
    bool isUsable(const scene::SceneBackgroundSettings& settings) const;
    void notify(bool pictureChanged = true) {
        pictureChanged_ = pictureChanged_ || pictureChanged;
        if (renderStateDidChange) {
            renderStateDidChange();
        }
    }

    WorkspaceSceneWorkScheduling& scheduler_;
    AudioOutputFactory audioOutput_;
    engine::Scene* scene_ = nullptr;
    bool pictureChanged_ = false;
    std::optional<scene::SceneBackgroundSettings> lastSettings_;
    std::optional<WorkspaceSceneProjectFile> lastMediaURL_;
    std::optional<WorkspaceSceneSize> lastRasterSize_;
    std::optional<engine::LightingEnvironment> lightingSnapshot_;
    std::unique_ptr<WorkspaceSceneBackgroundProgressiveGradientController> gradientController_;
    std::shared_ptr<WorkspaceSceneSkyFactory> skyFactory_;
    std::optional<std::stop_source> skyTask_;
    std::uint64_t skyGeneration_ = 0;
    std::optional<WorkspaceSceneSkyTextureKey> pendingSkyKey_;
    std::optional<WorkspaceSceneSkyTexture> installedSky_;
    std::unique_ptr<WorkspaceSceneBackgroundMediaController> mediaController_;
    bool isCurrentContentSettled_ = false;
    std::shared_ptr<WorkspaceSceneBackgroundController*> self_;
};

}  // namespace mirel::canvas
