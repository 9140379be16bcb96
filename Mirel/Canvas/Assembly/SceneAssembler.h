#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "Mirel/Scene/Devices/SceneDeviceScreenPresentation.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/Labels/SceneDirectionalLabelSettings.h"

namespace mirel::engine {
class Node;
class Scene;
struct ImageData;
}  // namespace mirel::engine

namespace mirel::catalog {
class BundledDeviceModelResolver;
}

namespace mirel::scene {
struct SceneBackgroundAssetRecord;
struct SceneDeviceInstance;
}  // namespace mirel::scene

namespace mirel::canvas {

class BackgroundInstalling;
class DeviceArticulationState;
class DeviceScreenInstallation;
class EnvironmentInstalling;
class ScreenMediaComposing;
class WorkspaceSceneLabelController;

// What the assembler builds with. Only the resolver is required: without an environment or
// background installer the scene is unlit by an environment and shows no background, and without
// a composer device screens show the model's own contents.
struct SceneAssemblyServices {
    const catalog::BundledDeviceModelResolver* modelResolver = nullptr;
    EnvironmentInstalling* environment = nullptr;
    BackgroundInstalling* background = nullptr;
    ScreenMediaComposing* screenMedia = nullptr;
    // Long edge of composed screen images: 2048 for final frames, 1024 on the live canvas.
    double screenLongEdgeLimit = 2048;
};

// A screen of a device that shows a video: its frames come from the owner of the scene, which
// installs them through the device's screen installation.
struct VideoScreen {
    std::string instanceID;
    std::string surfaceID;
    scene::SceneDeviceScreenPresentation presentation;
    std::filesystem::path file;
};

// Builds an engine scene from a scene document snapshot with the shared canvas building blocks,
// and poses it for any timeline time:
//   root
//     "MirelAuthoredPerspectiveCamera"  the point of view
//     "MirelCanvasDevices"              one "MirelDeviceInstance:<id>" per device, in document
//                                       order, each holding "MirelDevicePresentation" and the
//                                       model; the label container hangs here while labels show
// Devices get their transform, colour variant, stored articulations, the document's device
// appearance and their still screen images (read safely from the package, capped while decoding
// and composed at the offline long edge). Labels are laid out around the first device. Everything
// runs on the caller's thread; one assembler serves one owner.
class SceneAssembler {
public:
    static constexpr const char* kCameraNodeName = "MirelAuthoredPerspectiveCamera";
    static constexpr const char* kDevicesNodeName = "MirelCanvasDevices";
    static constexpr const char* kDeviceNodeNamePrefix = "MirelDeviceInstance:";

    // Builds the whole scene. Throws the device projection's, label projection's and model
    // resolver's failures unchanged, BundledDeviceAssetLoadFailure for a model that does not load,
    // SceneAssemblyFailure for devices, screen media or labels that cannot be shown as
    // stored, the installers' own failures and support::OperationCancelled.
    SceneAssembler(scene::SceneDocument document, std::filesystem::path projectURL,
                   SceneAssemblyServices services, int canvasWidth, int canvasHeight,
                   std::stop_token stop = {});
    ~SceneAssembler();
    SceneAssembler(const SceneAssembler&) = delete;
    SceneAssembler& operator=(const SceneAssembler&) = delete;

    // Poses everything for timeline time `timeSeconds`: background frame, scrolled screen images,
    // device transforms, articulations, camera and labels. Any time, in any order, gives the same
    // scene for the same time. Throws as the constructor does for what it touches.
    void pose(double timeSeconds, std::stop_token stop = {});

    engine::Scene& scene() { return *scene_; }
    engine::Node& cameraNode() { return *cameraNode_; }
    const std::map<std::string, engine::Node*>& deviceNodesByInstanceID() const {
        return deviceNodesByInstanceID_;
    }
    DeviceScreenInstallation* screenInstallation(const std::string& instanceID) const;
    DeviceArticulationState* articulationState(const std::string& instanceID) const;
    const std::vector<VideoScreen>& videoScreens() const { return videoScreens_; }
    WorkspaceSceneLabelController& labelController() { return *labelController_; }

private:
    struct ImageScreen;
    struct DeviceParts;

    void addDevice(const scene::SceneDeviceInstance& instance,
                   const std::map<std::string, scene::SceneBackgroundAssetRecord>& records,
                   std::stop_token stop);
    void composeImageScreens(const std::map<std::string, std::map<std::string, double>>& progress,
                             bool onlyChanged, std::stop_token stop);
    void synchronizeLabels(double timeSeconds);

    scene::SceneDocument document_;
    std::filesystem::path projectURL_;
    SceneAssemblyServices services_;
    std::unique_ptr<engine::Scene> scene_;
    engine::Node* cameraNode_ = nullptr;
    engine::Node* devicesNode_ = nullptr;
    engine::Node* labelDeviceNode_ = nullptr;
    std::map<std::string, engine::Node*> deviceNodesByInstanceID_;
    std::map<std::string, std::unique_ptr<DeviceParts>> devicePartsByInstanceID_;
    std::vector<ImageScreen> imageScreens_;
    std::vector<VideoScreen> videoScreens_;
    scene::SceneDirectionalLabelSettings labels_;
    std::unique_ptr<WorkspaceSceneLabelController> labelController_;
};

}  // namespace mirel::canvas
