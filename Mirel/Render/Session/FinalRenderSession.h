#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

#include "Mirel/Render/Offline/FinalFrameRendering.h"
#include "Mirel/Render/Offline/FinalRenderSessionRendering.h"
#include "Mirel/Render/Session/FinalMediaLocation.h"
#include "Mirel/Render/Session/FinalSceneBuildingBlocks.h"
#include "Mirel/Render/Session/FinalScreenVideoProxies.h"
#include "Mirel/Scene/Background/SceneBackgroundSettings.h"
#include "Mirel/Scene/Document/SceneDocument.h"

namespace mirel::engine {
class Node;
class Renderer;
class Scene;
}  // namespace mirel::engine

namespace mirel::scene {
struct SceneDeviceAppearanceSettings;
struct SceneDeviceInstance;
struct SceneEnvironmentSettings;
}  // namespace mirel::scene

namespace mirel::render {

class FinalArticulating;
class FinalDeviceScreenState;
class FinalLabelControlling;

// Renders the final frames of one export (or one set of preview stills) off screen: rebuilds a
// scene of its own from a document snapshot (camera, devices with screen media and appearance,
// background, lighting environment, labels) and poses and renders it for any timeline time.
// Public calls are serialised; one caller uses a session for one export.
//
// Scene graph: root > "MirelAuthoredPerspectiveCamera", "reflection probe" (when enabled),
// "MirelCanvasDevices" > "MirelDeviceInstance:<id>" > "MirelDevicePresentation" > model, and the
// labels' "MirelDirectionalLabels". Lengths are 10 scene units per document unit.
class FinalRenderSession final : public FinalRenderSessionRendering {
public:
    static constexpr float kDocumentUnitScale = 10;

    // Builds the whole scene. `contentRoot` is the folder the document's media paths resolve
    // against; `outputSize` absent means the canvas's width x height. Throws
    // ProjectOperationFailure (the session's failures, the projections' failures converted
    // unchanged), scene::SceneDomainFailure from the projections, or support::OperationCancelled.
    // Given a `proxyPass` (an export), the screen recordings much larger than they are drawn are
    // first decoded once each into scaled copies the session then reads (see
    // FinalScreenVideoProxies), before any screen shows a frame.
    FinalRenderSession(const scene::SceneDocument& document, std::filesystem::path contentRoot,
                       FinalSceneBuildingBlocks resources, std::optional<OutputSize> outputSize,
                       std::stop_token stop, const FinalExportPreparation* proxyPass = nullptr);
    ~FinalRenderSession() override;
    FinalRenderSession(const FinalRenderSession&) = delete;
    FinalRenderSession& operator=(const FinalRenderSession&) = delete;

    engine::ImageData image(double timeSeconds, bool antialiasing, std::stop_token stop) override;

    OutputSize canvasSize() const { return canvasSize_; }
    OutputSize backgroundRasterSize() const { return backgroundRasterSize_; }
    // The session's scene, for inspection between calls.
    const engine::Scene& scene() const { return *scene_; }

    // The size 2D background pictures are composed at: the canvas size for a three-dimensional
    // linear or radial gradient, else the canvas size nudged off the proportions the renderer
    // would take for an environment map (2:1, 6:1, 1:6). Throws the invalid-canvas failure for a
    // size that is not finite and positive.
    static OutputSize rasterSize(const scene::SceneBackgroundSettings& background,
                                 OutputSize canvasSize);
    // The file of a background medium: its asset record's path below the content root, or none
    // without a record or for a path that leaves the root.
    static std::optional<FinalMediaLocation> mediaLocation(
        const scene::SceneBackgroundMediaSettings& media, const scene::SceneDocument& document,
        const std::filesystem::path& contentRoot);
    // The imported image of an image environment: a still, imported, whose record is an
    // environment image; none otherwise.
    static std::optional<FinalMediaLocation> environmentImageLocation(
        const scene::SceneEnvironmentSettings& environment, const scene::SceneDocument& document,
        const std::filesystem::path& contentRoot);

private:
    struct DeviceParts;

    void installEnvironment(std::stop_token stop);
    void installStaticBackground(std::stop_token stop);
    void installSky();
    void updateVideoBackground(double time, std::stop_token stop);
    void synchronizeLabels(double time);
    DeviceParts makeDeviceNode(const scene::SceneDeviceInstance& device,
                               const scene::SceneDeviceAppearanceSettings& appearance,
                               std::stop_token stop);
    void applyInitialDeviceScreenScroll(std::stop_token stop);
    void installInitialDeviceScreens(std::stop_token stop);
    void prepareScreenVideoProxies(const FinalScreenVideoProxyPass& pass, std::stop_token stop);
    void updateDeviceScreens(double time, std::stop_token stop);
    void poseScene(double time);
    // The devices' transforms and articulations and the camera at `time`, without the labels.
    void poseDevicesAndCamera(double time);

    std::mutex mutex_;
    const scene::SceneDocument document_;
    const std::filesystem::path contentRoot_;
    // The scaled copies of an export's screen recordings; outlives everything that reads them.
    std::unique_ptr<FinalScreenVideoProxies> proxies_;
    FinalSceneBuildingBlocks resources_;
    std::unique_ptr<engine::Scene> scene_;
    engine::Node* cameraNode_ = nullptr;
    std::unique_ptr<FinalLabelControlling> labelController_;
    std::unique_ptr<engine::Renderer> renderer_;
    OutputSize canvasSize_;
    scene::SceneBackgroundSettings background_;
    OutputSize backgroundRasterSize_;
    engine::Node* labelDeviceNode_ = nullptr;
    std::map<std::string, engine::Node*> deviceNodesByInstanceID_;
    std::map<std::string, std::unique_ptr<FinalArticulating>> deviceArticulationStatesByInstanceID_;
    std::map<std::string, std::unique_ptr<FinalDeviceScreenState>> deviceScreenStatesByInstanceID_;
};

}  // namespace mirel::render
