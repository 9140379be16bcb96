/*
 * Joins one workspace's audio waveform and its timeline through a single child object of the
 * timeline composition. The timeline model's change signal pushes the canvas duration into the
 * waveform; in the other direction the timeline pulls a presentation from the link and subscribes
 * to the waveform's changes through it. Both sides are held by QPointer, so each call checks that
 * its side still exists.
 */
#include "Mirel/App/Session/WorkspaceAudioTimelineBridge.h"

#include "Mirel/Timeline/Model/WorkspaceTimelineModel.h"
#include "Mirel/Timeline/WorkspaceTimelineComposition.h"
#include "Mirel/Workspace/Audio/WorkspaceAudioComposition.h"
#include "Mirel/Workspace/Audio/WorkspaceAudioTimelineWaveform.h"

namespace mirel::app {

namespace {
constexpr const char* kAudioTimelineLinkName = "workspace.audio.timelineLink";
}  // namespace

WorkspaceAudioTimelineLink& WorkspaceAudioTimelineLink::connect(
    workspace::WorkspaceAudioComposition& audio, timeline::WorkspaceTimelineComposition& timeline) {
    // The object name set in the constructor is what makes this lookup work: a second call for the
    // same timeline gets the first link back, and its audio argument is then ignored.
    if (auto* existing = timeline.findChild<WorkspaceAudioTimelineLink*>(
            kAudioTimelineLinkName, Qt::FindDirectChildrenOnly))
        return *existing;
    return *new WorkspaceAudioTimelineLink(audio, timeline);
}

WorkspaceAudioTimelineLink::WorkspaceAudioTimelineLink(
    workspace::WorkspaceAudioComposition& audio, timeline::WorkspaceTimelineComposition& timeline)
    : QObject(&timeline), waveform_(&audio.timelineWaveform()), timeline_(&timeline) {
    setObjectName(kAudioTimelineLinkName);
    QObject::connect(&timeline.model(), &timeline::WorkspaceTimelineModel::changed, this,
                     &WorkspaceAudioTimelineLink::followTimelineDuration);
    // The signal reports later changes only, so the duration the timeline has now is handed over
    // once by hand.
    followTimelineDuration();
    timeline.setAudio(this);
}

WorkspaceAudioTimelineLink::~WorkspaceAudioTimelineLink() {
    // When the composition itself is being destroyed, QObject clears this pointer before it
    // deletes its children, so the composition is called only if the link goes first.
    if (timeline_)
        timeline_->setAudio(nullptr);
}

void WorkspaceAudioTimelineLink::followTimelineDuration() {
    if (waveform_ && timeline_)
        waveform_->setTimelineDuration(timeline_->model().canvasDuration());
}

std::optional<timeline::WorkspaceTimelineAudioPresentation>
WorkspaceAudioTimelineLink::timelineAudioPresentation() const {
    // A missing waveform and a waveform with nothing to present give the same empty answer.
    if (!waveform_ || !waveform_->presentation())
        return std::nullopt;
    const workspace::WorkspaceAudioWaveformPresentation& shown = *waveform_->presentation();
    timeline::WorkspaceTimelineAudioPresentation presentation;
    presentation.waveformSamples = shown.samples;
    presentation.sourceDurationSeconds = shown.sourceDuration;
    presentation.sourceStartSeconds = 0;
    presentation.volume = shown.volume;
    presentation.isMuted = shown.muted;
    presentation.loops = shown.loops;
    return presentation;
}

// Subscribes to later changes without calling onChange first; the connection ends with the
// waveform or with context. With no waveform left, nothing is connected.
void WorkspaceAudioTimelineLink::observeTimelineAudio(const QObject* context,
                                                      std::function<void()> onChange) {
    if (waveform_)
        QObject::connect(waveform_.data(), &workspace::WorkspaceAudioTimelineWaveform::changed,
                         context, std::move(onChange));
}

}  // namespace mirel::app
