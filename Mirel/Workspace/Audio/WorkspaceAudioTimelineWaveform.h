#pragma once

#include <QObject>
#include <QPointer>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

#include "Mirel/Workspace/Audio/WorkspaceTimelineAudioWaveformRequest.h"

namespace mirel::workspace {

class WorkspaceAudioModel;
class WorkspaceTimelineAudioWaveformCache;

// The background music as the timeline draws it: the waveform's normalised peaks, spread evenly
// over `sourceDuration` seconds from the file's start, and the track's mix.
struct WorkspaceAudioWaveformPresentation {
    std::vector<double> samples;
    double sourceDuration = 0;
    double volume = 1;
    bool muted = false;
    bool loops = false;
    friend bool operator==(const WorkspaceAudioWaveformPresentation&,
                           const WorkspaceAudioWaveformPresentation&) = default;
};

// Follows the audio model and the timeline's duration and keeps the waveform of the shown track
// ready: a stored waveform is taken at once, a missing one is decoded away from the main thread
// (the previous decode is cancelled when the request changes). `changed` reports a new
// presentation. Main thread only.
class WorkspaceAudioTimelineWaveform final : public QObject {
    Q_OBJECT
public:
    explicit WorkspaceAudioTimelineWaveform(WorkspaceAudioModel& audio,
                                            WorkspaceTimelineAudioWaveformCache* cache = nullptr,
                                            QObject* parent = nullptr);
    ~WorkspaceAudioTimelineWaveform() override;

    void setTimelineDuration(double seconds);
    double timelineDuration() const { return timelineDuration_; }
    // Absent without a background track; empty samples while decoding or when there is none.
    const std::optional<WorkspaceAudioWaveformPresentation>& presentation() const {
        return presentation_;
    }
    const std::optional<WorkspaceTimelineAudioWaveformRequest>& request() const { return request_; }
    bool isDecoding() const { return decoding_ != nullptr; }

Q_SIGNALS:
    void changed();

private:
    void refresh();
    void setPresentation(std::optional<WorkspaceAudioWaveformPresentation> presentation);

    QPointer<WorkspaceAudioModel> audio_;
    WorkspaceTimelineAudioWaveformCache& cache_;
    double timelineDuration_ = 0;
    std::optional<WorkspaceTimelineAudioWaveformRequest> request_;
    std::vector<double> samples_;
    std::shared_ptr<std::stop_source> decoding_;
    std::optional<WorkspaceAudioWaveformPresentation> presentation_;
};

}  // namespace mirel::workspace
