#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Mirel/Canvas/Background/WorkspaceSceneProjectFile.h"
#include "Mirel/Canvas/Background/WorkspaceSceneSize.h"
#include "Mirel/Scene/Background/SceneBackgroundSettings.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetRecord.h"
#include "Mirel/Scene/Clips/Transform/SceneDeviceTransformTimelineEvaluator.h"
#include "Mirel/Scene/Devices/SceneDeviceInstance.h"

namespace mirel::engine {
class Scene;
}

namespace mirel::canvas {

class DeviceScreenInstallation;

// Device transforms shown at the playhead, for one document revision.
struct WorkspaceDeviceTransformTimelinePresentation {
    std::int64_t documentRevision = 0;
    std::vector<scene::SceneDeviceTransformEvaluation> evaluations;
    std::set<std::string> locallyPreviewedInstanceIDs;
    friend bool operator==(const WorkspaceDeviceTransformTimelinePresentation&,
                           const WorkspaceDeviceTransformTimelinePresentation&) = default;
};

// Articulation values shown at the playhead.
struct WorkspaceDeviceArticulationTimelinePresentation {
    std::map<std::string, std::map<std::string, double>> valuesByInstanceID;
    std::set<std::string> locallyPreviewedInstanceIDs;
    friend bool operator==(const WorkspaceDeviceArticulationTimelinePresentation&,
                           const WorkspaceDeviceArticulationTimelinePresentation&) = default;
};

// The scene background of the live canvas: colour, gradients, media and sky, kept in step with
// the settings and the timeline. Implemented by WorkspaceSceneBackgroundController.
class WorkspaceSceneBackgroundControlling {
public:
    virtual ~WorkspaceSceneBackgroundControlling() = default;
    virtual void update(engine::Scene& scene, const scene::SceneBackgroundSettings& settings,
                        const std::optional<WorkspaceSceneProjectFile>& mediaFile,
                        WorkspaceSceneSize canvasSize, double timelineTime, bool isPlaying,
                        std::optional<double> playbackHostTime) = 0;
    virtual void reset() = 0;
    virtual bool isCurrentContentSettled() const = 0;
    virtual bool requiresContinuousFrames() const = 0;
    // Whether the background's picture changed since last asked (a call of
    // `renderStateDidChange` may only report a media state, with nothing new to draw).
    virtual bool takePictureChange() { return true; }
    std::function<void()> renderStateDidChange;
};

// The media shown on one device's screens (images and videos per screen surface).
// Implemented by WorkspaceDeviceScreenState.
class WorkspaceDeviceScreenPresenting {
public:
    virtual ~WorkspaceDeviceScreenPresenting() = default;
    // True when something visible may have changed.
    virtual bool update(const scene::SceneDeviceInstance& device,
                        const std::optional<std::filesystem::path>& projectURL,
                        const std::map<std::string, scene::SceneBackgroundAssetRecord>& recordsByID,
                        double timelineTime, bool isPlaying, std::optional<double> playbackHostTime,
                        bool allowsAudioPlayback,
                        const std::map<std::string, double>& verticalScrollProgressBySurfaceID) = 0;
    virtual bool isCurrentPresentationSettled() const = 0;
    // A screen video is playing, seeking or composing: the view keeps drawing.
    virtual bool isBusy() const = 0;
    // A paused screen video is still seeking to, or composing, the picture of the time it was
    // last given: the canvas keeps its previous picture until then.
    virtual bool isAwaitingVideoFrame() const { return false; }
    // Whether a screen's picture changed since last asked (a call of the render-state callback
    // may only report a media state, with nothing new to draw).
    virtual bool takePictureChange() { return true; }
    virtual void reset() = 0;
};

using WorkspaceDeviceScreenPresentingFactory =
    std::function<std::unique_ptr<WorkspaceDeviceScreenPresenting>(
        DeviceScreenInstallation& installation, std::function<void()> renderStateDidChange)>;

}  // namespace mirel::canvas
