#pragma once

#include <QObject>
#include <QPointer>
#include <filesystem>

#include "Mirel/Timeline/Model/WorkspaceTimelineScreenVideoEditing.h"
#include "Mirel/Workspace/Devices/WorkspaceDeviceComposition.h"

namespace mirel::timeline {
class WorkspaceTimelineComposition;
class WorkspaceTimelineModel;
}  // namespace mirel::timeline
namespace mirel::workspace {
class WorkspaceDeviceModel;
}

namespace mirel::app {

// The timeline as the device inspector and articulation editing read it: playback state and
// time, pending timeline edits, the skimmer, and pausing before an edit. Answers "paused at 0,
// nothing pending" once the timeline model is gone.
class WorkspaceTimelineDeviceControl final : public QObject,
                                             public workspace::WorkspaceDeviceTimelineControlling {
    Q_OBJECT
public:
    explicit WorkspaceTimelineDeviceControl(timeline::WorkspaceTimelineModel& timeline,
                                            QObject* parent = nullptr);

    bool isPlaying() const override;
    // The playhead when the current playback began.
    double inspectorPlaybackTime() const override;
    double currentTime() const override;
    bool hasUnsupportedAnimationData() const override;
    bool hasPendingTimelineMutation() const override;
    bool hasClipDragPreview() const override;
    std::optional<double> skimmerTime() const override;
    void documentDidChange() override;
    void pause() override;
    void observe(const QObject* context, std::function<void()> onChange) override;

private:
    void timelineChanged();

    QPointer<timeline::WorkspaceTimelineModel> timeline_;
    bool wasPlaying_ = false;
    double playbackStartTime_ = 0;
};

// The selected device's screen video as the timeline's trim track edits it, over the device
// model's screen-video calls; the files resolve inside the project package.
class WorkspaceDeviceScreenVideoEditing final
    : public timeline::WorkspaceTimelineScreenVideoEditing {
public:
    WorkspaceDeviceScreenVideoEditing(workspace::WorkspaceDeviceModel& devices,
                                      std::filesystem::path projectPackage);

    std::optional<timeline::WorkspaceTimelineScreenVideoSource> selectedScreenVideoSource()
        const override;
    void inspectScreenVideo(
        const timeline::WorkspaceTimelineScreenVideoSource& source,
        std::function<void(support::Outcome<scene::InspectSceneDeviceScreenVideoResult>)> done)
        override;
    void previewScreenVideoTrim(
        const std::optional<scene::SceneVideoTrimRange>& trim,
        const timeline::WorkspaceTimelineScreenVideoSource& source) override;
    void commitScreenVideoTrim(const std::optional<scene::SceneVideoTrimRange>& trim,
                               const timeline::WorkspaceTimelineScreenVideoSource& source,
                               std::function<void(bool succeeded)> completion) override;
    void clearScreenVideoTrimPreview(const std::string& instanceID,
                                     const std::string& screenSlotID) override;
    void previewScreenVideoAudioVolume(
        double volume, const timeline::WorkspaceTimelineScreenVideoSource& source) override;
    void commitScreenVideoAudioVolume(double volume,
                                      const timeline::WorkspaceTimelineScreenVideoSource& source,
                                      std::function<void(bool succeeded)> completion) override;
    std::optional<scene::SceneBackgroundAssetRecord> screenAssetRecord(
        const std::string& mediaAssetID) const override;
    bool isMutating() const override;
    void observeScreenVideo(const QObject* context, std::function<void()> onChange) override;

private:
    QPointer<workspace::WorkspaceDeviceModel> devices_;
    std::filesystem::path projectPackage_;
};

// Connects the device editing and the timeline of one workspace: the device inspector reads and
// pauses the timeline, and the timeline's screen-video trim track edits the selected device's
// video. Owned by the timeline composition (a child); clears both connections when it goes.
class WorkspaceDeviceTimelineLink final : public QObject {
    Q_OBJECT
public:
    static WorkspaceDeviceTimelineLink& connect(workspace::WorkspaceDeviceComposition& devices,
                                                timeline::WorkspaceTimelineComposition& timeline,
                                                const std::filesystem::path& projectPackage);
    ~WorkspaceDeviceTimelineLink() override;

    WorkspaceTimelineDeviceControl& control() const { return *control_; }
    WorkspaceDeviceScreenVideoEditing& screenVideo() { return screenVideo_; }

private:
    WorkspaceDeviceTimelineLink(workspace::WorkspaceDeviceComposition& devices,
                                timeline::WorkspaceTimelineComposition& timeline,
                                const std::filesystem::path& projectPackage);

    QPointer<workspace::WorkspaceDeviceComposition> devices_;
    QPointer<timeline::WorkspaceTimelineComposition> timeline_;
    WorkspaceTimelineDeviceControl* control_;
    WorkspaceDeviceScreenVideoEditing screenVideo_;
};

}  // namespace mirel::app
