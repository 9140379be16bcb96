#pragma once

#include <QPointer>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "Mirel/Canvas/Live/Gizmo/WorkspaceDeviceTransformGizmo.h"
#include "Mirel/Canvas/Live/Gizmo/WorkspaceDeviceTransformMath.h"
#include "Mirel/Canvas/Live/Scene/WorkspaceCanvasSceneParts.h"
#include "Mirel/Canvas/Live/Scene/WorkspaceScenePlaybackFrameSink.h"
#include "Mirel/Canvas/Live/Status/WorkspaceDeviceRenderKey.h"
#include "Mirel/Scene/Camera/SceneCameraOrientation.h"
#include "Mirel/Scene/Camera/SceneCameraSettings.h"
#include "Mirel/Scene/Clips/SceneDirectionalLabelPosition.h"
#include "Mirel/Scene/Devices/SceneDeviceAppearanceSettings.h"
#include "Mirel/Scene/Environment/SceneEnvironmentSettings.h"
#include "Mirel/Scene/Labels/SceneDirectionalLabelSettings.h"

namespace mirel::engine {
class Node;
class Scene;
class ViewProjection;
}  // namespace mirel::engine

namespace mirel::canvas {

class DeviceAppearanceState;
class DeviceArticulationState;
class DeviceScreenInstallation;
class WorkspaceCanvasRenderTarget;
class WorkspaceDeviceRenderAssetLoading;
class WorkspaceDeviceRenderStatus;
class WorkspaceInitialResourceLoadStatus;
class WorkspaceSceneEnvironmentController;
class WorkspaceSceneLabelController;
class WorkspaceSceneWorkScheduling;
struct WorkspaceResolvedDeviceRenderAsset;

// Everything the canvas shows, rebuilt by its owner from the workspace's models on every change.
struct WorkspaceDeviceSceneInputs {
    std::vector<scene::SceneDeviceInstance> devices;
    std::optional<std::string> selectedDeviceInstanceID;
    scene::SceneDeviceAppearanceSettings appearance;
    scene::SceneCameraSettings camera = scene::SceneCameraSettings::workspaceDefault();
    scene::SceneBackgroundSettings background = scene::SceneBackgroundSettings::workspaceDefault();
    scene::SceneEnvironmentSettings environment =
        scene::SceneEnvironmentSettings::workspaceDefault();
    std::optional<WorkspaceSceneProjectFile> environmentImageFile;
    scene::SceneDirectionalLabelSettings labels =
        scene::SceneDirectionalLabelSettings::workspaceDefault();
    scene::SceneDirectionalLabelPosition labelsPosition;
    WorkspaceDeviceTransformTimelinePresentation transformTimelinePresentation;
    WorkspaceDeviceArticulationTimelinePresentation articulationTimelinePresentation;
    std::map<std::string, std::map<std::string, double>> screenScrollProgressByInstanceID;
    std::optional<WorkspaceSceneProjectFile> backgroundMediaFile;
    WorkspaceSceneSize canvasSize;
    double timelineTime = 0;
    bool isPlaying = false;
    bool isCameraInteracting = false;
    std::optional<scene::SceneCameraOrientation> orientationOverride;
    std::optional<std::filesystem::path> projectURL;
    std::map<std::string, scene::SceneBackgroundAssetRecord> screenAssetRecordsByID;
};

// What the coordinator is built with. Only the scheduler and the asset loader are required;
// without an environment or background controller the scene has no lighting environment or
// background, and without a screen factory device screens show the model's own contents.
struct WorkspaceDeviceSceneServices {
    WorkspaceDeviceSceneServices();
    ~WorkspaceDeviceSceneServices();
    WorkspaceDeviceSceneServices(WorkspaceDeviceSceneServices&&) noexcept;
    WorkspaceDeviceSceneServices& operator=(WorkspaceDeviceSceneServices&&) noexcept;

    WorkspaceSceneWorkScheduling* scheduler = nullptr;
    WorkspaceDeviceRenderAssetLoading* assetLoader = nullptr;
    // Held by every load while it runs on its worker, so that an asset loader whose owner goes
    // away meanwhile is freed only when the load ends; none when the loader outlives all loads.
    std::shared_ptr<const void> assetLoaderLifetime;
    std::unique_ptr<WorkspaceSceneEnvironmentController> environment;
    std::unique_ptr<WorkspaceSceneBackgroundControlling> background;
    WorkspaceDeviceScreenPresentingFactory makeScreenState;
};

// A gizmo drag in progress.
struct WorkspaceDeviceTransformSession {
    std::string instanceID;
    WorkspaceDeviceTransformDragStart drag;
    // The device's own transform when the drag began (not one the timeline shows).
    scene::SceneDeviceTransform stored;
    std::optional<float> rotationGuideStartRadians;
    // The pointer's offset of the last preview.
    std::optional<engine::Vector2> translation;
};

// A transform shown for one device and not yet saved.
struct WorkspaceDeviceTransformPreview {
    std::string instanceID;
    scene::SceneDeviceTransform transform;
    std::optional<float> rotationRadians;
    // The device's own transform when the drag began, the base of its save.
    std::optional<scene::SceneDeviceTransform> baseline;
    // What the save writes as the device's own transform: `baseline` with what the drag moved
    // (its position, or its rotation), nothing else of the transform shown.
    std::optional<scene::SceneDeviceTransform> saved;
};

// The one state object of a live canvas. It owns the engine scene (camera, device container,
// background, lighting, labels, the transform gizmo) and keeps it in step with the workspace:
// every update compares the inputs with what it last applied and pushes only the differences.
// It loads device models asynchronously (at most one load per instance, stale results dropped,
// failed keys not retried), places devices at their displayed transform (drag preview, transform
// being saved, timeline or document), applies playback frames, answers hit tests, runs gizmo
// drags, reports model loads and settlement to the two status objects, and batches every redraw
// request of one update into at most one render-state refresh or display request.
//
// Main thread only. The render target must outlive the coordinator or be released by tearDown.
class WorkspaceDeviceSceneCoordinator final : public WorkspaceScenePlaybackFrameSink {
public:
    static constexpr const char* kCameraNodeName = "MirelAuthoredPerspectiveCamera";
    static constexpr const char* kDevicesNodeName = "MirelCanvasDevices";
    static constexpr const char* kDeviceNodeNamePrefix = "MirelDeviceInstance:";
    static constexpr const char* kReflectionProbeName = "reflection probe";
    static constexpr std::uint32_t kDeviceCategory = 1;

    explicit WorkspaceDeviceSceneCoordinator(WorkspaceDeviceSceneServices services);
    ~WorkspaceDeviceSceneCoordinator() override;
    WorkspaceDeviceSceneCoordinator(const WorkspaceDeviceSceneCoordinator&) = delete;
    WorkspaceDeviceSceneCoordinator& operator=(const WorkspaceDeviceSceneCoordinator&) = delete;

    // The two status objects are held weakly.
    void setStatusObjects(WorkspaceDeviceRenderStatus* renderStatus,
                          WorkspaceInitialResourceLoadStatus* initialResourceLoadStatus);

    // Builds the scene for the view and applies everything.
    void makeView(WorkspaceCanvasRenderTarget& view, const WorkspaceDeviceSceneInputs& inputs);
    // Applies what changed since the last update.
    void update(const WorkspaceDeviceSceneInputs& inputs);
    // Stops all work and releases the view; a later makeView applies everything again.
    void tearDown();

    // Playback frames (the timeline's presentation clock drives them).
    bool applyPlaybackFrame(const scene::SceneDocument& document, double timeSeconds,
                            bool isPlaying, std::optional<double> hostTime) override;

    // Hit testing (viewport points, origin top left, y downward).
    std::optional<std::string> deviceInstanceID(engine::Vector2 point);
    std::optional<std::string> screenMediaDropTarget(engine::Vector2 point,
                                                     const std::vector<std::string>& orderedIDs);
    // Camera-to-surface distance in document units of the device content under the point.
    std::optional<double> focusDistance(engine::Vector2 point);

    // Gizmo drags. A handle is taken from up to `kTransformHandleTolerance` points away.
    static constexpr float kTransformHandleTolerance = 8;
    bool updateDeviceTransformHover(std::optional<engine::Vector2> point);
    bool beginDeviceTransformInteraction(engine::Vector2 point);
    std::optional<WorkspaceDeviceTransformPreview> previewDeviceTransformInteraction(
        engine::Vector2 translation);
    std::optional<WorkspaceDeviceTransformPreview> endDeviceTransformInteraction();
    void deviceTransformCommitDidFinish(bool succeeded);
    void cancelDeviceTransformInteraction();
    // The person's own change of the project (an undo, a redo, a step through the history)
    // landed while a drag is open: it counts as seen. The drag goes on from the device as that
    // change left it (the device follows under the pointer), so its release writes only the drag
    // onto it: nothing the change did is written back, and nothing of it is told as another
    // writer's.
    void seeOwnChangeInDeviceTransformInteraction();
    scene::SceneDeviceTransform displayedTransform(const scene::SceneDeviceInstance& instance);

    // The render-update protocol: inside an update a refresh or display request only marks it
    // pending; closing the outermost update performs at most one of them.
    void beginRenderUpdate() { ++renderUpdateDepth_; }
    void endRenderUpdate();
    void refreshRenderState();
    void requestDisplay();
    // A background's or screen's state changed: the redraw policy follows it, and a frame is
    // asked for only when its picture changed too (or while the loading overlay is up).
    void partStateDidChange(bool pictureChanged);

    // State read by the view, tests and the settlement check.
    engine::Scene& scene() { return *scene_; }
    engine::Node& cameraNode() { return *cameraNode_; }
    engine::Node& deviceContainerNode() { return *deviceContainerNode_; }
    engine::Node* deviceNode(const std::string& instanceID) const;
    engine::Node* transformGizmoNode() const { return transformGizmoNode_; }
    const std::optional<WorkspaceDeviceTransformHandle>& hoveredHandle() const {
        return hoveredHandle_;
    }
    const std::optional<WorkspaceDeviceTransformSession>& transformSession() const {
        return transformSession_;
    }
    const std::optional<WorkspaceDeviceTransformPreview>& pendingPreview() const {
        return pendingPreview_;
    }
    bool isLoading(const std::string& instanceID) const {
        return loadingKeys_.contains(instanceID);
    }
    bool hasFailed(const std::string& instanceID) const { return failedKeys_.contains(instanceID); }
    std::size_t loadStartCount() const { return loadStartCount_; }
    bool isDirectPlaybackActive() const { return isDirectPlaybackActive_; }
    std::optional<std::int64_t> presentedDocumentRevision() const {
        return presentedDocumentRevision_;
    }
    const scene::SceneCameraSettings& presentedCamera() const { return camera_; }
    std::size_t sceneStateApplicationCount() const { return sceneStateApplications_; }
    bool isInitialSceneSettled() const;
    // The view reports to the initial-load status whether it is on screen (and so awaited with a
    // frame of the settled scene) and when it shows such a frame.
    void setInitialSettledFrameAwaited(bool awaited);
    void initialSettledFramePresented();
    bool isPreparingInitialResources() const;
    // While paused, a screen video has not yet shown the time the scene was moved to: the view
    // keeps the previous picture, so the camera and the screens never show two times (not while
    // the loading overlay covers the canvas).
    bool isAwaitingScreenFrames() const;
    WorkspaceSceneBackgroundControlling* backgroundController() const { return background_.get(); }
    // The view's projection at its current size; absent without a view or with an empty one.
    std::optional<engine::ViewProjection> viewProjection() const;

private:
    struct LoadedDevice;
    void applySceneState(const WorkspaceDeviceSceneInputs& inputs,
                         const scene::SceneCameraSettings& camera,
                         const std::optional<scene::SceneCameraOrientation>& orientation,
                         double timelineTime, std::optional<double> hostTime);
    void applyCamera();
    void updateSelectedDeviceInstanceID(const std::optional<std::string>& id);
    // Devices.
    bool needsDeviceSynchronization(const std::vector<scene::SceneDeviceInstance>& devices) const;
    void synchronizeDevices(const std::vector<scene::SceneDeviceInstance>& devices);
    void synchronizeDevice(const scene::SceneDeviceInstance& instance);
    void beginLoading(const scene::SceneDeviceInstance& instance,
                      const WorkspaceDeviceRenderKey& key);
    void finishLoading(WorkspaceResolvedDeviceRenderAsset asset, const std::string& id,
                       const WorkspaceDeviceRenderKey& key, WorkspaceCanvasToken token);
    void finishLoadingFailure(const std::string& id, const WorkspaceDeviceRenderKey& key,
                              WorkspaceCanvasToken token);
    void clearLoadingState(const std::string& id, WorkspaceCanvasToken token);
    void cancelPendingDeviceLoad(const std::string& id);
    void clearRenderStatus(const std::string& id);
    void removeDevice(const std::string& id);
    void tearDownDevices();
    void prepareAttachedResources(const std::string& id);
    void applyDeviceArticulation(const scene::SceneDeviceInstance& instance);
    void updateDeviceScreen(const scene::SceneDeviceInstance& instance);
    void updateDeviceAppearance(const scene::SceneDeviceAppearanceSettings& appearance);
    // Timeline presentation.
    bool updateDeviceTransformTimelinePresentation(
        const WorkspaceDeviceTransformTimelinePresentation& p);
    bool updateDeviceArticulationTimelinePresentation(
        const WorkspaceDeviceArticulationTimelinePresentation& p);
    void synchronizePresentedDeviceTransforms();
    void synchronizePresentedDeviceArticulations();
    void synchronizeLabels();
    void updateLabelsPosition(const scene::SceneDirectionalLabelPosition& position);
    void evaluateInitialResourceSettlement();
    // The sample count and redraw policy the current state asks for, without asking for a frame.
    void applyRenderPolicy();
    // Gizmo.
    void synchronizeTransformGizmo();
    void updateTransformGizmoPose(engine::Node& deviceNode);
    void refreshTransformGizmoAppearance();
    void updateTransformGizmoArcOctant();
    void updateTransformGizmoScale();
    void removeTransformGizmo();
    std::optional<float> projectedDeviceExtent(engine::Node& deviceNode,
                                               const engine::ViewProjection& projection) const;
    // Drags.
    scene::SceneDeviceTransform baseDisplayedTransform(
        const scene::SceneDeviceInstance& instance) const;
    // The device's own transform a drag of it starts its save from: an earlier drag's save
    // still being answered, else the project's.
    scene::SceneDeviceTransform storedTransformForDrag(
        const scene::SceneDeviceInstance& instance) const;
    // Where a drag ended unsaved leaves the device: the project's place (after any adopted write).
    scene::SceneDeviceTransform unsavedDragEndTransform(
        const WorkspaceDeviceTransformSession& session);
    void beginDeviceTransformGuidance(engine::Node& deviceNode);
    void removeDeviceTransformGuidance();
    void updateDeviceTransformRotationGuide(const WorkspaceDeviceTransformPreview& preview);
    void discardDeviceTransformState(const std::string& id);
    void tearDownTransformGizmo();
    void applyTransformToNode(const scene::SceneDeviceTransform& transform, engine::Node& node);
    // The handle under the point, else the one nearest it within `tolerance` points.
    std::optional<WorkspaceDeviceTransformHandle> handleAt(
        engine::Vector2 point, const engine::ViewProjection& projection,
        float tolerance = kTransformHandleTolerance);
    std::map<std::string, double> presentedArticulationValues(
        const scene::SceneDeviceInstance& instance) const;

    WorkspaceDeviceSceneServices services_;
    std::unique_ptr<engine::Scene> scene_;
    engine::Node* cameraNode_ = nullptr;
    engine::Node* deviceContainerNode_ = nullptr;
    std::unique_ptr<WorkspaceSceneEnvironmentController> environment_;
    std::unique_ptr<WorkspaceSceneBackgroundControlling> background_;
    std::unique_ptr<WorkspaceSceneLabelController> labelController_;
    WorkspaceCanvasRenderTarget* view_ = nullptr;
    QPointer<WorkspaceDeviceRenderStatus> renderStatus_;
    QPointer<WorkspaceInitialResourceLoadStatus> initialResourceLoadStatus_;
    // The first-load status given by the owner: tear-down lets go of it, the next construction
    // takes it up again.
    QPointer<WorkspaceInitialResourceLoadStatus> givenInitialResourceLoadStatus_;

    scene::SceneCameraSettings camera_ = scene::SceneCameraSettings::workspaceDefault();
    scene::SceneBackgroundSettings backgroundSettings_ =
        scene::SceneBackgroundSettings::workspaceDefault();
    std::optional<scene::SceneCameraOrientation> orientationOverride_;
    std::vector<std::string> deviceInstanceOrder_;
    std::map<std::string, scene::SceneDeviceInstance> latestDevices_;
    std::map<std::string, std::unique_ptr<LoadedDevice>> loadedDevices_;
    std::optional<std::string> selectedDeviceInstanceID_;
    engine::Node* transformGizmoNode_ = nullptr;
    std::optional<std::string> transformGizmoInstanceID_;
    WorkspaceDeviceTransformOctant transformGizmoArcOctant_;
    std::optional<WorkspaceDeviceTransformHandle> hoveredHandle_;
    std::vector<engine::Node*> guidanceNodes_;
    std::optional<WorkspaceDeviceTransformSession> transformSession_;
    std::optional<WorkspaceDeviceTransformPreview> activePreview_;
    std::optional<WorkspaceDeviceTransformPreview> pendingPreview_;
    // Drag saves handed on and not yet answered: the last drag's place shows until all are.
    std::size_t transformCommitsInFlight_ = 0;
    std::map<std::string, scene::SceneDeviceTransform> timelineTransforms_;
    std::set<std::string> locallyPreviewedTransformIDs_;
    std::map<std::string, std::map<std::string, double>> timelineArticulationValues_;
    std::map<std::string, std::map<std::string, double>> timelineScrollProgress_;
    std::set<std::string> locallyPreviewedArticulationIDs_;
    std::optional<std::int64_t> presentedDocumentRevision_;
    std::map<std::string, WorkspaceDeviceRenderKey> loadingKeys_;
    std::map<std::string, WorkspaceDeviceRenderKey> failedKeys_;
    std::map<std::string, WorkspaceCanvasToken> loadTokens_;
    std::map<std::string, std::stop_source> loadTasks_;
    std::map<std::string, WorkspaceCanvasToken> renderStatusTokens_;
    std::map<std::string, WorkspaceCanvasToken> preparationTokens_;
    scene::SceneDeviceAppearanceSettings appearance_;
    scene::SceneEnvironmentSettings environmentSettings_ =
        scene::SceneEnvironmentSettings::workspaceDefault();
    std::optional<WorkspaceSceneProjectFile> environmentImageFile_;
    std::optional<WorkspaceSceneProjectFile> backgroundMediaFile_;
    std::optional<std::filesystem::path> projectURL_;
    std::map<std::string, scene::SceneBackgroundAssetRecord> screenAssetRecords_;
    WorkspaceSceneSize canvasSize_;
    double timelineTime_ = 0;
    std::optional<double> playbackHostTime_;
    scene::SceneDirectionalLabelSettings labels_ =
        scene::SceneDirectionalLabelSettings::workspaceDefault();
    scene::SceneDirectionalLabelPosition labelsPosition_;
    bool currentIsPlaying_ = false;
    bool currentIsCameraInteracting_ = false;
    bool hasAppliedSceneState_ = false;
    // The last playback tick moved the camera, a device or a label (motion blur follows a move).
    bool playbackTickMoved_ = false;
    int renderUpdateDepth_ = 0;
    bool renderStateRefreshPending_ = false;
    bool displayRequestPending_ = false;
    bool isDirectPlaybackActive_ = false;
    std::size_t loadStartCount_ = 0;
    std::size_t sceneStateApplications_ = 0;
    // Tasks hold this weakly and do nothing once the coordinator is gone.
    std::shared_ptr<WorkspaceDeviceSceneCoordinator*> self_;
};

}  // namespace mirel::canvas
