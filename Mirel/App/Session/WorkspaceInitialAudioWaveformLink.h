#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>
#include <vector>

#include "Mirel/Workspace/Audio/WorkspaceAudioTimelineWaveform.h"

namespace mirel::canvas {
class WorkspaceInitialResourceLoadStatus;
class WorkspaceTimelineAudioWaveformProviding;
}  // namespace mirel::canvas
namespace mirel::workspace {
class WorkspaceAudioComposition;
class WorkspaceSession;
}  // namespace mirel::workspace

namespace mirel::app {

// Hands the first background-audio waveform of a workspace from its loading overlay to its
// timeline. Installed with the session, before anything decodes: until a window attaches its
// initial-load status the timeline waits; once attached, the status prepares the waveform of the
// audio model's request over the document's duration (again whenever that request changes while
// the overlay is up) through the process's waveform cache, and the timeline takes the prepared
// samples instead of decoding them a second time. Owned by the audio composition. Main thread.
class WorkspaceInitialAudioWaveformLink final
    : public QObject,
      public workspace::WorkspaceInitialAudioWaveformPreparing {
    Q_OBJECT
public:
    static WorkspaceInitialAudioWaveformLink& install(workspace::WorkspaceSession& session,
                                                      workspace::WorkspaceAudioComposition& audio);
    static WorkspaceInitialAudioWaveformLink* of(workspace::WorkspaceSession& session);
    // The waveform source every initial-load status is built with: the process's waveform cache,
    // decoding away from the main thread.
    static canvas::WorkspaceTimelineAudioWaveformProviding& cacheProvider();

    // The window's initial-load status (its canvas owns it).
    void attach(canvas::WorkspaceInitialResourceLoadStatus& status);

    bool isPreparingInitialResources() const override;
    bool ownsInitialAudioWaveformRequest(
        const workspace::WorkspaceTimelineAudioWaveformRequest& request) const override;
    std::optional<std::vector<double>> preparedAudioWaveformSamples(
        const workspace::WorkspaceTimelineAudioWaveformRequest& request) const override;
    void observeInitialAudioWaveform(const QObject* context,
                                     std::function<void()> onChange) override;

Q_SIGNALS:
    void changed();

private:
    WorkspaceInitialAudioWaveformLink(workspace::WorkspaceSession& session,
                                      workspace::WorkspaceAudioComposition& audio);
    void prepareIfNeeded();

    workspace::WorkspaceSession& session_;
    workspace::WorkspaceAudioComposition& audio_;
    QPointer<canvas::WorkspaceInitialResourceLoadStatus> status_;
    bool attached_ = false;
    // The request last handed to the status (an absent request is "no background audio").
    std::optional<std::optional<workspace::WorkspaceTimelineAudioWaveformRequest>> prepared_;
};

}  // namespace mirel::app
