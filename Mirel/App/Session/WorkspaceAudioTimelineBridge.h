#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>

#include "Mirel/Timeline/Model/WorkspaceTimelineAudioPresenting.h"

namespace mirel::timeline {
class WorkspaceTimelineComposition;
}  // namespace mirel::timeline
namespace mirel::workspace {
class WorkspaceAudioComposition;
class WorkspaceAudioTimelineWaveform;
}  // namespace mirel::workspace

namespace mirel::app {

// Connects the audio panel and the timeline of one workspace: the timeline's duration chooses the
// sampled window of the background-audio waveform, and the timeline draws the waveform with the
// track's mix. Owned by the timeline composition (a child), so the link goes with whichever side
// goes first; once the audio side is gone the timeline shows no waveform.
class WorkspaceAudioTimelineLink final : public QObject,
                                         public timeline::WorkspaceTimelineAudioPresenting {
    Q_OBJECT
public:
    static WorkspaceAudioTimelineLink& connect(workspace::WorkspaceAudioComposition& audio,
                                               timeline::WorkspaceTimelineComposition& timeline);
    ~WorkspaceAudioTimelineLink() override;

    std::optional<timeline::WorkspaceTimelineAudioPresentation> timelineAudioPresentation()
        const override;
    void observeTimelineAudio(const QObject* context, std::function<void()> onChange) override;

private:
    WorkspaceAudioTimelineLink(workspace::WorkspaceAudioComposition& audio,
                               timeline::WorkspaceTimelineComposition& timeline);
    void followTimelineDuration();

    QPointer<workspace::WorkspaceAudioTimelineWaveform> waveform_;
    QPointer<timeline::WorkspaceTimelineComposition> timeline_;
};

}  // namespace mirel::app
