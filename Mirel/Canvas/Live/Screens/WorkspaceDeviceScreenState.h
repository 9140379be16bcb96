#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "Mirel/Canvas/Background/WorkspaceSceneBackgroundVideoRenderRequest.h"
#include "Mirel/Canvas/Live/Playback/VideoPlayer.h"
#include "Mirel/Canvas/Live/Scene/WorkspaceCanvasSceneParts.h"

namespace mirel::engine {
class Image;
}

namespace mirel::canvas {

class WorkspaceSceneBackgroundMediaController;

// The media on one device's screens: for each screen surface of the model, which image or video
// it shows (its own presentation, the "primary" one for a single-screen model, else none), one
// media controller per surface turning it into rasters of at most 1024 pixels on black (a video
// frame that covers the screen goes to the screen's texture as decoded, placed through the texture
// coordinates, with no pass over its pixels), frames installed into the surface's screen material,
// the model's own contents restored when a surface has nothing to show, screen videos kept in step
// with the timeline (heard only when the owner allows it, at the presentation's volume). Main
// thread only.
class WorkspaceDeviceScreenState final : public WorkspaceDeviceScreenPresenting {
public:
    static constexpr double kLongEdgeLimit = 1024;

    WorkspaceDeviceScreenState(DeviceScreenInstallation& installation,
                               WorkspaceSceneWorkScheduling& scheduler,
                               std::function<void()> renderStateDidChange,
                               AudioOutputFactory audioOutput = nullptr);
    ~WorkspaceDeviceScreenState() override;

    bool update(const scene::SceneDeviceInstance& device,
                const std::optional<std::filesystem::path>& projectURL,
                const std::map<std::string, scene::SceneBackgroundAssetRecord>& recordsByID,
                double timelineTime, bool isPlaying, std::optional<double> playbackHostTime,
                bool allowsAudioPlayback,
                const std::map<std::string, double>& verticalScrollProgressBySurfaceID) override;
    bool isCurrentPresentationSettled() const override;
    bool isBusy() const override;
    bool isAwaitingVideoFrame() const override;
    bool takePictureChange() override { return std::exchange(pictureChanged_, false); }
    void reset() override;

    bool isShowingOriginal(const std::string& surfaceID) const {
        return surfacesShowingOriginal_.contains(surfaceID);
    }
    WorkspaceSceneBackgroundMediaController* controller(const std::string& surfaceID) const;

private:
    struct SurfaceInput {
        scene::SceneDeviceScreenPresentation presentation;
        std::optional<std::filesystem::path> projectURL;
        std::optional<scene::SceneBackgroundAssetRecord> assetRecord;
        std::optional<std::filesystem::path> resolvedURL;
        bool hasMaterialBinding = false;
        bool allowsAudioPlayback = false;
        friend bool operator==(const SurfaceInput&, const SurfaceInput&) = default;
    };
    struct InstalledFrame {
        std::shared_ptr<engine::Image> image;
        scene::SceneDeviceScreenOrientation orientation;
        std::optional<WorkspaceSceneVideoFramePlacement> placement;
    };

    WorkspaceSceneBackgroundMediaController& controllerFor(const std::string& surfaceID);
    // Shows the frame on the surface: a composed raster turned to the orientation, or a video
    // frame as it is, placed through the texture coordinates when it comes with a placement.
    bool installIfNeeded(const std::shared_ptr<engine::Image>& image, const std::string& surfaceID,
                         scene::SceneDeviceScreenOrientation orientation,
                         const std::optional<WorkspaceSceneVideoFramePlacement>& placement);
    bool restoreIfNeeded(const std::string& surfaceID);
    void notify(bool pictureChanged) {
        pictureChanged_ = pictureChanged_ || pictureChanged;
        if (renderStateDidChange_) {
            renderStateDidChange_();
        }
    }

    DeviceScreenInstallation& installation_;
    WorkspaceSceneWorkScheduling& scheduler_;
    std::function<void()> renderStateDidChange_;
    bool pictureChanged_ = false;
    AudioOutputFactory audioOutput_;
    std::map<std::string, std::unique_ptr<WorkspaceSceneBackgroundMediaController>> controllers_;
    std::map<std::string, scene::SceneBackgroundMediaReference> expectedReferences_;
    std::map<std::string, scene::SceneDeviceScreenOrientation> orientations_;
    std::map<std::string, SurfaceInput> inputs_;
    std::map<std::string, InstalledFrame> installedFrames_;
    std::set<std::string> surfacesShowingOriginal_;
    std::optional<scene::SceneDeviceScreenOrientation> bodyOrientation_;
    std::optional<double> lastTimelineTime_;
    std::optional<bool> lastIsPlaying_;
    std::map<std::string, double> verticalScrollProgress_;
    std::shared_ptr<WorkspaceDeviceScreenState*> self_;
};

}  // namespace mirel::canvas
