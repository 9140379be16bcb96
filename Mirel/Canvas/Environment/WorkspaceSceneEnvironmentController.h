#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

#include "Mirel/Canvas/Background/WorkspaceSceneProjectFile.h"
#include "Mirel/Canvas/Background/WorkspaceSceneSize.h"
#include "Mirel/Canvas/Environment/WorkspaceSceneEnvironmentContentKey.h"
#include "Mirel/Engine/LightingEnvironment.h"

namespace mirel::engine {
class Image;
class Scene;
}  // namespace mirel::engine
namespace mirel::scene {
class EnvironmentPresetDescriptorProviding;
struct SceneEnvironmentSettings;
}  // namespace mirel::scene

namespace mirel::canvas {

class WorkspaceSceneEnvironmentContentResolver;
class WorkspaceSceneWorkScheduling;

// Keeps a live scene's image-based lighting and reflection probe in step with the environment
// settings. Flat colours are installed at once; other content loads asynchronously through two
// resolvers, gradients first as a quick 160 x 80 preview and after 180 ms at full size. A
// generation counter and three content keys make sure only the newest request installs
// anything. Confined to the main thread; the scene passed to `update` must outlive the
// controller or be released with `reset` first.
class WorkspaceSceneEnvironmentController {
public:
    static constexpr WorkspaceSceneSize kPreviewRasterSize{160, 80};
    static constexpr std::size_t kPreviewCapacity = 180;
    static constexpr std::chrono::milliseconds kPreviewHold{180};

    // Makes the full (1024 x 512, 8 images) and preview (160 x 80, 180 images) resolvers, which
    // keep `presets` alive for the loads still running when the controller goes.
    WorkspaceSceneEnvironmentController(
        std::shared_ptr<scene::EnvironmentPresetDescriptorProviding> presets,
        WorkspaceSceneWorkScheduling& scheduler);
    // The same over presets that outlive every load (tests, benchmarks).
    WorkspaceSceneEnvironmentController(scene::EnvironmentPresetDescriptorProviding& presets,
                                        WorkspaceSceneWorkScheduling& scheduler);
    WorkspaceSceneEnvironmentController(
        std::shared_ptr<WorkspaceSceneEnvironmentContentResolver> contentResolver,
        std::shared_ptr<WorkspaceSceneEnvironmentContentResolver> previewResolver,
        WorkspaceSceneWorkScheduling& scheduler);
    ~WorkspaceSceneEnvironmentController();
    WorkspaceSceneEnvironmentController(const WorkspaceSceneEnvironmentController&) = delete;
    WorkspaceSceneEnvironmentController& operator=(const WorkspaceSceneEnvironmentController&) =
        delete;

    void update(engine::Scene& scene, const scene::SceneEnvironmentSettings& settings,
                const std::optional<WorkspaceSceneProjectFile>& imageFile,
                bool lightingIsOverridden);
    // Reinstalls the loaded lighting into `scene` when it is the attached scene and the
    // background does not supply the lighting.
    void reapplyLighting(engine::Scene& scene);
    // Forgets the scene (clearing its lighting, probe and simple lighting) and everything loaded.
    void reset();

    bool isCurrentContentSettled() const { return isCurrentContentSettled_; }
    // The file of a loaded environment picture that a renderer needed again and could no longer
    // decode (gone, unreadable, no longer a picture): what it lit is lit by nothing meanwhile.
    // Cleared when it decodes again, or other lighting (or none) is installed.
    const std::optional<std::filesystem::path>& unreadableLightingFile() const {
        return unreadableLightingFile_;
    }
    std::uint64_t generation() const { return generation_; }

    // Called when a request completes.
    std::function<void()> renderStateDidChange;
    // Asks the view to draw again (the view decides whether it already will).
    std::function<void()> requestRedraw;
    // Called when `unreadableLightingFile` changes, for whoever tells the person.
    std::function<void()> unreadableLightingFileChanged;

private:
    void attach(engine::Scene& scene);
    void requestEnvironment(const scene::SceneEnvironmentSettings& settings,
                            const std::optional<WorkspaceSceneProjectFile>& imageFile,
                            const WorkspaceSceneEnvironmentContentKey& key);
    bool installIntermediateEnvironment(const WorkspaceSceneEnvironmentContentKey& key,
                                        std::uint64_t generation,
                                        std::shared_ptr<engine::Image> image);
    void completeEnvironmentRequest(const WorkspaceSceneEnvironmentContentKey& key,
                                    std::uint64_t generation, std::shared_ptr<engine::Image> image,
                                    std::shared_ptr<engine::Image> probeImage, bool succeeded);
    void discardLoadedEnvironment();
    // Tells the loaders' images, decoded again on renderers' threads, to report here.
    void watchUnreadableFiles(WorkspaceSceneEnvironmentContentResolver& resolver);
    void lightingFileReadabilityChanged(const std::filesystem::path& file, bool readable);
    // Clears the report when the lighting it was about is no longer installed.
    void forgetUnreadableLightingFile();
    void cancelLoad();
    void redraw();

    std::shared_ptr<WorkspaceSceneEnvironmentContentResolver> contentResolver_;
    std::shared_ptr<WorkspaceSceneEnvironmentContentResolver> previewResolver_;
    WorkspaceSceneWorkScheduling& scheduler_;
    engine::Scene* scene_ = nullptr;
    std::optional<std::stop_source> loadTask_;
    std::uint64_t generation_ = 0;
    std::optional<WorkspaceSceneEnvironmentContentKey> contentKey_;
    std::optional<WorkspaceSceneEnvironmentContentKey> pendingContentKey_;
    std::optional<WorkspaceSceneEnvironmentContentKey> loadedContentKey_;
    engine::LightingEnvironment loadedEnvironment_;
    std::optional<engine::LightingEnvironment> loadedProbeEnvironment_;
    bool lightingIsOverridden_ = false;
    bool isCurrentContentSettled_ = false;
    std::optional<std::filesystem::path> unreadableLightingFile_;
    // Tasks hold this weakly and do nothing once the controller is gone.
    std::shared_ptr<WorkspaceSceneEnvironmentController*> self_;
    // Carries reports from renderers' threads to the main thread while the controller lives.
    struct UnreadableRelay;
    std::shared_ptr<UnreadableRelay> unreadableRelay_;
};

}  // namespace mirel::canvas
