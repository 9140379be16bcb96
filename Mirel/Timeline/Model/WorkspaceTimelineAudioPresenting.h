#pragma once

#include <functional>
#include <optional>
#include <vector>

class QObject;

namespace mirel::timeline {

// The background audio as the timeline's duration bar draws it: the waveform's peak samples
// (0 to 1, spread evenly over the source), the source's length, where in the source the project
// starts playing, the volume, whether it is muted and whether it loops.
struct WorkspaceTimelineAudioPresentation {
    std::vector<double> waveformSamples;
    double sourceDurationSeconds = 0;
    double sourceStartSeconds = 0;
    double volume = 1;
    bool isMuted = false;
    bool loops = false;

    friend bool operator==(const WorkspaceTimelineAudioPresentation&,
                           const WorkspaceTimelineAudioPresentation&) = default;
    // The peak (0 to 1, volume applied) at `timelineTime` seconds into the project; 0 where the
    // audio has ended or has no samples.
    double peak(double timelineTime) const;
};

// What the workspace's audio panel gives the timeline: the presentation of the project's
// background audio (absent without one; its waveform decoded by the audio panel) and a change
// notification. Main thread only.
class WorkspaceTimelineAudioPresenting {
public:
    virtual ~WorkspaceTimelineAudioPresenting() = default;
    virtual std::optional<WorkspaceTimelineAudioPresentation> timelineAudioPresentation() const = 0;
    // Calls `onChange` whenever the presentation changes, until `context` is destroyed.
    virtual void observeTimelineAudio(const QObject* context, std::function<void()> onChange) = 0;
};

}  // namespace mirel::timeline
