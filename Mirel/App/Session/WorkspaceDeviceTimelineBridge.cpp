/*
 * Joins the device model and the timeline model through two adapters, one for each direction, and
 * a link object that installs both. Each adapter holds its model by QPointer and checks it on
 * every call, so calls arriving after a model is gone get a neutral answer or a failure. The
 * control adapter also derives one value of its own, the playback start time, from the timeline's
 * change signal. The link must withdraw the adapters before they are destroyed, because it owns
 * both.
 */
#include "Mirel/App/Session/WorkspaceDeviceTimelineBridge.h"

#include "Mirel/Timeline/Model/WorkspaceTimelineModel.h"
#include "Mirel/Timeline/WorkspaceTimelineComposition.h"
#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceModel.h"

namespace mirel::app {

namespace {

// Doubles as the lookup key by which connect() finds a link that is already installed.
constexpr const char* kDeviceTimelineLinkName = "workspace.devices.timelineLink";

// The braces fill the target by position, so this list must follow the order of its members.
// deviceSource() is the exact reverse, and a field added to one belongs in both, or it is lost on
// the way through.
timeline::WorkspaceTimelineScreenVideoSource timelineSource(
    const workspace::WorkspaceDeviceScreenVideoSource& source) {
    return {source.instanceID, source.expectedDeviceID, source.screenSlotID, source.mediaAssetID,
            source.url,        source.playback,         source.trim,         source.audioVolume};
}

workspace::WorkspaceDeviceScreenVideoSource deviceSource(
    const timeline::WorkspaceTimelineScreenVideoSource& source) {
    return {source.instanceID, source.expectedDeviceID, source.screenSlotID, source.mediaAssetID,
            source.url,        source.playback,         source.trim,         source.audioVolume};
}

}  // namespace

// ---- WorkspaceTimelineDeviceControl ----

WorkspaceTimelineDeviceControl::WorkspaceTimelineDeviceControl(
    timeline::WorkspaceTimelineModel& timeline, QObject* parent)
    : QObject(parent), timeline_(&timeline) {
    QObject::connect(&timeline, &timeline::WorkspaceTimelineModel::changed, this,
                     &WorkspaceTimelineDeviceControl::timelineChanged);
    // Picks up a playback already running: wasPlaying_ starts false, so the current time becomes
    // its start.
    timelineChanged();
}

void WorkspaceTimelineDeviceControl::timelineChanged() {
    const bool playing = isPlaying();
    // Only the change from stopped to playing records a time. If playback is first seen at 2.0 and
    // further signals come at 2.5 and 3.0, the start stays 2.0; a signal while paused rearms it
    // for the next run.
    if (playing && !wasPlaying_)
        playbackStartTime_ = currentTime();
    wasPlaying_ = playing;
}

bool WorkspaceTimelineDeviceControl::isPlaying() const {
    return timeline_ && timeline_->isPlaying();
}

// Holds still during playback and follows the playhead otherwise: with a start of 2.0 and the
// playhead at 3.0 it gives 2.0 while playing and 3.0 once paused.
double WorkspaceTimelineDeviceControl::inspectorPlaybackTime() const {
    return isPlaying() ? playbackStartTime_ : currentTime();
}

double WorkspaceTimelineDeviceControl::currentTime() const {
    return timeline_ ? timeline_->currentTime() : 0;
}

bool WorkspaceTimelineDeviceControl::hasUnsupportedAnimationData() const {
    return timeline_ && timeline_->hasUnsupportedAnimationData();
}

bool WorkspaceTimelineDeviceControl::hasPendingTimelineMutation() const {
    return timeline_ && timeline_->hasPendingTimelineMutation();
}

bool WorkspaceTimelineDeviceControl::hasClipDragPreview() const {
    return timeline_ && timeline_->clipDragPreview().has_value();
}

std::optional<double> WorkspaceTimelineDeviceControl::skimmerTime() const {
    return timeline_ ? timeline_->skimmerTime() : std::nullopt;
}

void WorkspaceTimelineDeviceControl::documentDidChange() {
    if (timeline_)
        timeline_->documentDidChange();
}

void WorkspaceTimelineDeviceControl::pause() {
    if (timeline_)
        timeline_->pause();
}

void WorkspaceTimelineDeviceControl::observe(const QObject* context,
                                             std::function<void()> onChange) {
    // Qt calls slots in connection order, and the constructor connected timelineChanged() first,
    // so observers added here find the playback start time already updated. With the timeline
    // gone, onChange is dropped.
    if (timeline_)
        QObject::connect(timeline_.data(), &timeline::WorkspaceTimelineModel::changed, context,
                         std::move(onChange));
}

// ---- WorkspaceDeviceScreenVideoEditing ----

WorkspaceDeviceScreenVideoEditing::WorkspaceDeviceScreenVideoEditing(
    workspace::WorkspaceDeviceModel& devices, std::filesystem::path projectPackage)
    : devices_(&devices), projectPackage_(std::move(projectPackage)) {}

std::optional<timeline::WorkspaceTimelineScreenVideoSource>
WorkspaceDeviceScreenVideoEditing::selectedScreenVideoSource() const {
    if (!devices_)
        return std::nullopt;
    const auto source = devices_->selectedScreenVideoSource(projectPackage_);
    if (!source)
        return std::nullopt;
    return timelineSource(*source);
}

void WorkspaceDeviceScreenVideoEditing::inspectScreenVideo(
    const timeline::WorkspaceTimelineScreenVideoSource& source,
    std::function<void(support::Outcome<scene::InspectSceneDeviceScreenVideoResult>)> done) {
    // The failure is delivered before this call returns, so callers must be ready for done to run
    // synchronously. Unlike the completions of the commit calls, done has to be callable.
    if (!devices_) {
        done(support::Outcome<scene::InspectSceneDeviceScreenVideoResult>::failure(
            std::make_exception_ptr(
                workspace::WorkspaceDeviceModel::activeScreenVideoChangedFailure())));
        return;
    }
    devices_->inspectScreenVideo(deviceSource(source), std::move(done));
}

void WorkspaceDeviceScreenVideoEditing::previewScreenVideoTrim(
    const std::optional<scene::SceneVideoTrimRange>& trim,
    const timeline::WorkspaceTimelineScreenVideoSource& source) {
    if (devices_)
        devices_->previewScreenVideoTrim(trim, deviceSource(source));
}

void WorkspaceDeviceScreenVideoEditing::commitScreenVideoTrim(
    const std::optional<scene::SceneVideoTrimRange>& trim,
    const timeline::WorkspaceTimelineScreenVideoSource& source,
    std::function<void(bool)> completion) {
    // A missing model counts as a failed save and is reported at once. The completion may be empty
    // here.
    if (!devices_) {
        if (completion)
            completion(false);
        return;
    }
    devices_->commitScreenVideoTrim(trim, deviceSource(source), std::move(completion));
}

std::optional<scene::SceneBackgroundAssetRecord>
WorkspaceDeviceScreenVideoEditing::screenAssetRecord(const std::string& mediaAssetID) const {
    if (!devices_)
        return std::nullopt;
    const auto records = devices_->screenAssetRecordsByID();
    const auto found = records.find(mediaAssetID);
    if (found == records.end())
        return std::nullopt;
    // Returned as a copy, since the map is local to this call.
    return found->second;
}

void WorkspaceDeviceScreenVideoEditing::clearScreenVideoTrimPreview(
    const std::string& instanceID, const std::string& screenSlotID) {
    if (devices_)
        devices_->clearScreenVideoTrimPreview(instanceID, screenSlotID);
}

void WorkspaceDeviceScreenVideoEditing::previewScreenVideoAudioVolume(
    double volume, const timeline::WorkspaceTimelineScreenVideoSource& source) {
    if (devices_)
        devices_->previewScreenVideoAudioVolume(volume, deviceSource(source));
}

void WorkspaceDeviceScreenVideoEditing::commitScreenVideoAudioVolume(
    double volume, const timeline::WorkspaceTimelineScreenVideoSource& source,
    std::function<void(bool)> completion) {
    if (!devices_) {
        if (completion)
            completion(false);
        return;
    }
    devices_->commitScreenVideoAudioVolume(volume, deviceSource(source), std::move(completion));
}

bool WorkspaceDeviceScreenVideoEditing::isMutating() const {
    return devices_ && devices_->isMutating();
}

void WorkspaceDeviceScreenVideoEditing::observeScreenVideo(const QObject* context,
                                                           std::function<void()> onChange) {
    if (devices_)
        QObject::connect(devices_.data(), &workspace::WorkspaceDeviceModel::changed, context,
                         std::move(onChange));
}

// ---- WorkspaceDeviceTimelineLink ----

WorkspaceDeviceTimelineLink& WorkspaceDeviceTimelineLink::connect(
    workspace::WorkspaceDeviceComposition& devices,
    timeline::WorkspaceTimelineComposition& timeline, const std::filesystem::path& projectPackage) {
    // Makes connecting repeatable: a timeline has at most one link through here, and a later call
    // returns the first one, ignoring the devices and package passed to it. Searching direct
    // children is enough because the constructor parents the link to the timeline.
    if (auto* existing = timeline.findChild<WorkspaceDeviceTimelineLink*>(
            kDeviceTimelineLinkName, Qt::FindDirectChildrenOnly))
        return *existing;
    return *new WorkspaceDeviceTimelineLink(devices, timeline, projectPackage);
}

WorkspaceDeviceTimelineLink::WorkspaceDeviceTimelineLink(
    workspace::WorkspaceDeviceComposition& devices,
    timeline::WorkspaceTimelineComposition& timeline, const std::filesystem::path& projectPackage)
    : QObject(&timeline),
      devices_(&devices),
      timeline_(&timeline),
      control_(new WorkspaceTimelineDeviceControl(timeline.model(), this)),
      screenVideo_(devices.model(), projectPackage) {
    // Without this name the next connect() would not find the link and would install a second one.
    setObjectName(kDeviceTimelineLinkName);
    devices.setTimeline(control_, this);
    // The timeline receives a bare pointer to a member of this link, so the destructor has to take
    // it back.
    timeline.setScreenVideoEditing(&screenVideo_);
}

// Runs before screenVideo_ and the child control_ are destroyed, so neither side is left with a
// dangling pointer. When the timeline's QObject destructor deletes the link as a child, timeline_
// already reads null and the timeline isn't called halfway through its destruction; the devices
// are still cleared if they exist.
WorkspaceDeviceTimelineLink::~WorkspaceDeviceTimelineLink() {
    if (timeline_)
        timeline_->setScreenVideoEditing(nullptr);
    if (devices_)
        devices_->setTimeline(nullptr, nullptr);
}

}  // namespace mirel::app
