#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetRecord.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundMediaSettings.h"
#include "Mirel/Scene/Devices/SceneVideoTrimRange.h"
#include "Mirel/Scene/Devices/ScreenMedia/InspectSceneDeviceScreenVideoResult.h"
#include "Mirel/Support/MainThread.h"

class QObject;

namespace mirel::timeline {

// The screen video of the selected device as the timeline trims it.
struct WorkspaceTimelineScreenVideoSource {
    std::string instanceID;
    std::string expectedDeviceID;
    std::string screenSlotID;
    std::string mediaAssetID;
    std::filesystem::path url;
    scene::SceneBackgroundVideoPlayback playback;
    std::optional<scene::SceneVideoTrimRange> trim;
    double audioVolume = 1;

    friend bool operator==(const WorkspaceTimelineScreenVideoSource&,
                           const WorkspaceTimelineScreenVideoSource&) = default;
    // The same instance, expected device, screen slot and media asset.
    bool matches(const WorkspaceTimelineScreenVideoSource& other) const;
    // Instance, screen slot and media asset joined by U+001F.
    std::string identity() const;
};

// What the timeline needs of the workspace's device editing for the screen-video trim track: the
// selected device's screen video, its inspection, and previews and saves of its trim and of its
// own sound's volume. The device editor implements it; its previews are unsaved presentations it
// owns. Main thread only; completions run on the main thread.
class WorkspaceTimelineScreenVideoEditing {
public:
    virtual ~WorkspaceTimelineScreenVideoEditing() = default;
    virtual std::optional<WorkspaceTimelineScreenVideoSource> selectedScreenVideoSource() const = 0;
    // Reads the video file off the main thread.
    virtual void inspectScreenVideo(
        const WorkspaceTimelineScreenVideoSource& source,
        std::function<void(support::Outcome<scene::InspectSceneDeviceScreenVideoResult>)> done) = 0;
    virtual void previewScreenVideoTrim(const std::optional<scene::SceneVideoTrimRange>& trim,
                                        const WorkspaceTimelineScreenVideoSource& source) = 0;
    virtual void commitScreenVideoTrim(const std::optional<scene::SceneVideoTrimRange>& trim,
                                       const WorkspaceTimelineScreenVideoSource& source,
                                       std::function<void(bool succeeded)> completion) = 0;
    virtual void clearScreenVideoTrimPreview(const std::string& instanceID,
                                             const std::string& screenSlotID) = 0;
    virtual void previewScreenVideoAudioVolume(
        double volume, const WorkspaceTimelineScreenVideoSource& source) = 0;
    virtual void commitScreenVideoAudioVolume(double volume,
                                              const WorkspaceTimelineScreenVideoSource& source,
                                              std::function<void(bool succeeded)> completion) = 0;
    // The document's record of the screen media asset `mediaAssetID`, if it has one.
    virtual std::optional<scene::SceneBackgroundAssetRecord> screenAssetRecord(
        const std::string& mediaAssetID) const = 0;
    // A device change is being saved.
    virtual bool isMutating() const = 0;
    // Calls `onChange` when the selection, the source or `isMutating` changes, until `context` is
    // destroyed.
    virtual void observeScreenVideo(const QObject* context, std::function<void()> onChange) = 0;
};

}  // namespace mirel::timeline
