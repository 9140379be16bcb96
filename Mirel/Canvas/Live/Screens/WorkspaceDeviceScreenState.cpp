/*
 * Puts images and video frames on the screen surfaces of one device and restores the original look
 * where no media applies. Each update compares a surface's new input with the stored one and
 * passes changes to a media controller made on first need. Frames arrive either as the result of
 * that call or later through the controller's callback, and both ways end in installIfNeeded,
 * which skips a frame already shown. The expected reference and orientation are stored before the
 * controller is called, so that late pictures can be checked against them. After a reset the next
 * update starts as if it were the first.
 */
#include "Mirel/Canvas/Live/Screens/WorkspaceDeviceScreenState.h"

#include <algorithm>
#include <cmath>

#include "Mirel/Canvas/Assembly/DeviceScreenAssetURLResolver.h"
#include "Mirel/Canvas/Assembly/DeviceScreenInstallation.h"
#include "Mirel/Canvas/Assembly/DeviceScreenRasterizer.h"
#include "Mirel/Canvas/Assembly/ScreenSurfaceBinding.h"
#include "Mirel/Canvas/Live/Playback/WorkspaceSceneBackgroundMediaController.h"
#include "Mirel/Engine/Image.h"

namespace mirel::canvas {

namespace {

constexpr const char* kPrimarySurfaceID = "primary";
const scene::SceneBackgroundColor kBlack{0, 0, 0, 1};

}  // namespace

// The installation and the scheduler are held by reference here and must outlive this object.
// self_ is a shared cell with a pointer back to it, which the controllers' callbacks hold weakly.
WorkspaceDeviceScreenState::WorkspaceDeviceScreenState(DeviceScreenInstallation& installation,
                                                       WorkspaceSceneWorkScheduling& scheduler,
                                                       std::function<void()> renderStateDidChange,
                                                       AudioOutputFactory audioOutput)
    : installation_(installation),
      scheduler_(scheduler),
      renderStateDidChange_(std::move(renderStateDidChange)),
      audioOutput_(std::move(audioOutput)),
      self_(std::make_shared<WorkspaceDeviceScreenState*>(this)) {
    // No frame is installed yet, so each surface starts out as showing its original; a first
    // update without media then has nothing to restore.
    for (const auto& surface : installation_.surfaces()) {
        surfacesShowingOriginal_.insert(surface.id);
    }
}

// Emptying the cell comes before the members are destroyed, so a controller that calls back while
// it is being taken down finds null and returns.
WorkspaceDeviceScreenState::~WorkspaceDeviceScreenState() {
    *self_ = nullptr;
}

WorkspaceSceneBackgroundMediaController* WorkspaceDeviceScreenState::controller(
    const std::string& surfaceID) const {
    const auto found = controllers_.find(surfaceID);
    return found == controllers_.end() ? nullptr : found->second.get();
}

WorkspaceSceneBackgroundMediaController& WorkspaceDeviceScreenState::controllerFor(
    const std::string& surfaceID) {
    if (auto* existing = controller(surfaceID)) {
        return *existing;
    }
    // The callbacks capture the weak cell and not this, since a decode may finish after the device
    // has been unloaded.
    std::weak_ptr<WorkspaceDeviceScreenState*> weak = self_;
    auto made = std::make_unique<WorkspaceSceneBackgroundMediaController>(
        scheduler_,
        [weak, surfaceID](std::shared_ptr<engine::Image> image, const WorkspaceSceneProjectFile&,
                          const scene::SceneBackgroundMediaReference& reference) {
            const auto strong = weak.lock();
            if (!strong || *strong == nullptr) {
                return;
            }
            WorkspaceDeviceScreenState& state = **strong;
            // A picture is accepted only if its reference is still the one expected for the
            // surface. When media A is replaced by B while A is decoding, A's late picture is
            // dropped here.
            const auto expected = state.expectedReferences_.find(surfaceID);
            const auto orientation = state.orientations_.find(surfaceID);
            if (expected == state.expectedReferences_.end() || !(expected->second == reference) ||
                orientation == state.orientations_.end()) {
                return;
            }
            const auto* frames = state.controller(surfaceID);
            const bool installed =
                image &&
                state.installIfNeeded(image, surfaceID, orientation->second,
                                      frames != nullptr ? frames->framePlacement() : std::nullopt);
            state.notify(installed);
        },
        [weak] {
            const auto strong = weak.lock();
            // A media state (decoding, composing, seeking) shows nothing new.
            if (strong && *strong != nullptr) {
                (*strong)->notify(false);
            }
        },
        audioOutput_);
    made->placeVideoFramesDirectly();
    auto& result = *made;
    controllers_.emplace(surfaceID, std::move(made));
    return result;
}

// Returns true when the surface was given a new frame, and false when image, orientation and
// placement all match the last one. Images are compared by pointer, so another image object with
// equal pixels is installed again.
bool WorkspaceDeviceScreenState::installIfNeeded(
    const std::shared_ptr<engine::Image>& image, const std::string& surfaceID,
    scene::SceneDeviceScreenOrientation orientation,
    const std::optional<WorkspaceSceneVideoFramePlacement>& placement) {
    const auto installed = installedFrames_.find(surfaceID);
    if (installed != installedFrames_.end() && installed->second.image == image &&
        installed->second.orientation == orientation && installed->second.placement == placement) {
        return false;
    }
    const auto snapshot = image->snapshot();
    if (snapshot.data && placement) {
        installation_.installPlaced(snapshot.data, surfaceID, orientation, placement->placement,
                                    placement->uprightTransform, placement->backing);
    } else if (snapshot.data) {
        installation_.install(snapshot.data, surfaceID, orientation);
    }
    installedFrames_[surfaceID] = {image, orientation, placement};
    surfacesShowingOriginal_.erase(surfaceID);
    return true;
}

// Returns true only when the surface changes from media back to its original. Forgetting the
// installed frame matters: otherwise the same image coming back later would be taken for already
// shown and skipped.
bool WorkspaceDeviceScreenState::restoreIfNeeded(const std::string& surfaceID) {
    if (surfacesShowingOriginal_.contains(surfaceID)) {
        return false;
    }
    if (auto* binding = installation_.binding(surfaceID)) {
        binding->restore();
    }
    installedFrames_.erase(surfaceID);
    surfacesShowingOriginal_.insert(surfaceID);
    return true;
}

// Returns whether the caller should draw again. Body orientation is handled first, even for a
// device without surfaces; after that each surface is compared and applied on its own.
bool WorkspaceDeviceScreenState::update(
    const scene::SceneDeviceInstance& device,
    const std::optional<std::filesystem::path>& projectURL,
    const std::map<std::string, scene::SceneBackgroundAssetRecord>& recordsByID,
    double timelineTime, bool isPlaying, std::optional<double> playbackHostTime,
    bool allowsAudioPlayback,
    const std::map<std::string, double>& verticalScrollProgressBySurfaceID) {
    // The whole map is compared, so new progress on one surface applies every surface with media
    // again.
    const bool scrollChanged = verticalScrollProgress_ != verticalScrollProgressBySurfaceID;
    verticalScrollProgress_ = verticalScrollProgressBySurfaceID;

    bool result = false;
    const auto& surfaces = installation_.surfaces();
    scene::SceneDeviceScreenOrientation body = scene::SceneDeviceScreenOrientation::portrait;
    if (!surfaces.empty()) {
        // The body follows the surface with the primary id or, if there is none, the first one.
        std::string primary = surfaces.front().id;
        for (const auto& surface : surfaces) {
            if (surface.id == kPrimarySurfaceID) {
                primary = surface.id;
                break;
            }
        }
        body = installation_.presentation(primary, device).orientation;
    }
    if (!bodyOrientation_ || *bodyOrientation_ != body) {
        bodyOrientation_ = body;
        installation_.applyBodyOrientation(device);
        result = true;
    }
    // Empty on the first call and after a reset, so the timing then counts as changed. Paused at
    // 2.0, a second update at 2.0 does not seek again, while one at 2.5 does.
    const bool timingUnchanged = lastTimelineTime_ && *lastTimelineTime_ == timelineTime &&
                                 lastIsPlaying_ && *lastIsPlaying_ == isPlaying;
    lastTimelineTime_ = timelineTime;
    lastIsPlaying_ = isPlaying;
    if (surfaces.empty()) {
        return result;
    }
    // A time that is not finite would be no use for a seek, so the video is taken at 0 instead.
    const double videoTime = std::isfinite(timelineTime) ? timelineTime : 0;

    for (const auto& surface : surfaces) {
        SurfaceInput input;
        input.presentation = installation_.presentation(surface.id, device);
        input.projectURL = projectURL;
        const auto& media = input.presentation.media;
        if (media) {
            if (const auto record = recordsByID.find(media->reference.assetID);
                record != recordsByID.end()) {
                input.assetRecord = record->second;
            }
            input.resolvedURL = DeviceScreenAssetURLResolver::url(*media, projectURL, recordsByID);
        }
        const auto* binding = installation_.binding(surface.id);
        input.hasMaterialBinding = binding != nullptr && binding->isBound();
        input.allowsAudioPlayback = allowsAudioPlayback;

        const auto stored = inputs_.find(surface.id);
        const bool inputChanged =
            stored == inputs_.end() || !(stored->second == input) || (scrollChanged && media);
        // A video is given each new time too: paused, that is a seek, whose picture comes; while
        // playing, a tick alone changes the screen only when it installs another frame (the
        // frames the player gives in between come through the render-state callback).
        const bool apply =
            inputChanged ||
            (input.hasMaterialBinding && input.resolvedURL && media &&
             media->reference.kind == scene::SceneBackgroundMediaKind::video && !timingUnchanged);
        if (!apply) {
            continue;
        }
        inputs_[surface.id] = input;
        orientations_[surface.id] = input.presentation.orientation;
        // Media is shown only with a bound material, a resolved file and a project; if one is
        // missing, the surface falls back to its original.
        if (input.hasMaterialBinding && media && input.resolvedURL && projectURL) {
            // Has to be set before the controller's update below, because the callback compares
            // arriving pictures with it.
            expectedReferences_[surface.id] = media->reference;
            auto& mediaController = controllerFor(surface.id);
            const ScreenRasterSize raster = DeviceScreenRasterizer::rasterSize(
                surface, input.presentation.orientation, kLongEdgeLimit);
            std::optional<double> scroll;
            if (const auto progress = verticalScrollProgressBySurfaceID.find(surface.id);
                progress != verticalScrollProgressBySurfaceID.end()) {
                scroll = progress->second;
            }
            const std::shared_ptr<engine::Image> frame = mediaController.update(
                WorkspaceSceneProjectFile{*projectURL, *input.resolvedURL}, *media, kBlack,
                {static_cast<double>(raster.width), static_cast<double>(raster.height)}, scroll,
                input.presentation.videoTrim, videoTime, isPlaying, playbackHostTime,
                !allowsAudioPlayback, input.presentation.videoAudioVolume);
            const bool installed =
                frame && installIfNeeded(frame, surface.id, input.presentation.orientation,
                                         mediaController.framePlacement());
            // While playing, an unchanged input asks for a redraw only if a new frame was
            // installed. While paused, each applied surface asks for one, even when the seeked
            // picture is still to come.
            result = result || inputChanged || installed || !isPlaying;
        } else {
            // Dropping the expected reference makes the callback refuse a picture still under way,
            // which would otherwise cover the restored original.
            expectedReferences_.erase(surface.id);
            if (auto* existing = controller(surface.id)) {
                existing->deactivate();
            }
            // The restore stands before the || so that it runs even when result is already true.
            result = restoreIfNeeded(surface.id) || result;
        }
    }
    return result;
}

// A surface that has not been through an update counts as unsettled, while one without media,
// binding or resolved file has nothing to wait for. A device without surfaces is settled at once.
bool WorkspaceDeviceScreenState::isCurrentPresentationSettled() const {
    for (const auto& surface : installation_.surfaces()) {
        const auto input = inputs_.find(surface.id);
        if (input == inputs_.end()) {
            return false;
        }
        if (!input->second.hasMaterialBinding || !input->second.presentation.media ||
            !input->second.resolvedURL) {
            continue;
        }
        const auto expected = expectedReferences_.find(surface.id);
        if (expected == expectedReferences_.end() ||
            !(expected->second == input->second.presentation.media->reference)) {
            return false;
        }
        const auto* mediaController = controller(surface.id);
        if (mediaController == nullptr || !mediaController->isCurrentPresentationSettled()) {
            return false;
        }
    }
    return true;
}

bool WorkspaceDeviceScreenState::isBusy() const {
    for (const auto& [id, mediaController] : controllers_) {
        if (mediaController->requiresContinuousFrames() || mediaController->isImageDecoding()) {
            return true;
        }
    }
    return false;
}

bool WorkspaceDeviceScreenState::isAwaitingVideoFrame() const {
    return std::any_of(controllers_.begin(), controllers_.end(),
                       [](const auto& entry) { return entry.second->isAwaitingSeekFrame(); });
}

// Video states are prepared for removal while their controllers still exist, since clearing the
// map destroys them. The stored inputs, orientation and timing go too, so the next update applies
// everything anew.
void WorkspaceDeviceScreenState::reset() {
    for (auto& [id, mediaController] : controllers_) {
        mediaController->deactivate();
        if (auto* video = mediaController->videoState()) {
            video->prepareForRemoval();
        }
    }
    controllers_.clear();
    expectedReferences_.clear();
    orientations_.clear();
    inputs_.clear();
    installedFrames_.clear();
    // Every surface is marked as original again, to match restoreAll at the end.
    surfacesShowingOriginal_.clear();
    for (const auto& surface : installation_.surfaces()) {
        surfacesShowingOriginal_.insert(surface.id);
    }
    bodyOrientation_.reset();
    lastTimelineTime_.reset();
    lastIsPlaying_.reset();
    verticalScrollProgress_.clear();
    installation_.restoreAll();
}

}  // namespace mirel::canvas
