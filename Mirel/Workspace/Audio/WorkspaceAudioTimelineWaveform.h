#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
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

// The workspace's initial load, which prepares the first background-audio waveform while its
// loading overlay is up and hands it over, so that the timeline does not compute it again. Main
// thread only.
class WorkspaceInitialAudioWaveformPreparing {
public:
    virtual ~WorkspaceInitialAudioWaveformPreparing() = default;
    virtual bool isPreparingInitialResources() const = 0;
    // Whether `request` is the one the initial load prepares (or prepared).
    virtual bool ownsInitialAudioWaveformRequest(
        const WorkspaceTimelineAudioWaveformRequest& request) const = 0;
    // The prepared samples, once ready, when they are those of `request`.
    virtual std::optional<std::vector<double>> preparedAudioWaveformSamples(
        const WorkspaceTimelineAudioWaveformRequest& request) const = 0;
    // Calls `onChange` when the preparing state or the prepared waveform changes, until
    // `context` is destroyed.
    virtual void observeInitialAudioWaveform(const QObject* context,
                                             std::function<void()> onChange) = 0;
};

// Follows the audio model and the timeline's duration and keeps the waveform of the shown track
// ready: a stored waveform is taken at once, a missing one is decoded away from the main thread
// (the previous decode is cancelled when the request changes). While the workspace's initial
// load prepares the waveform (or owns its request) nothing is decoded here: the prepared samples
// are taken when they arrive. `changed` reports a new presentation. Main thread only.
class WorkspaceAudioTimelineWaveform final : public QObject {
    Q_OBJECT
public:
    explicit WorkspaceAudioTimelineWaveform(WorkspaceAudioModel& audio,
                                            WorkspaceTimelineAudioWaveformCache* cache = nullptr,
                                            QObject* parent = nullptr);
    ~WorkspaceAudioTimelineWaveform() override;

    void setTimelineDuration(double seconds);
    // The initial load to take the first waveform from (not owned; nullptr for none).
    void setInitialWaveform(WorkspaceInitialAudioWaveformPreparing* initial);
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
    // The samples of `request_` are known (decoded, stored or handed over).
    bool resolved_ = false;
    std::shared_ptr<std::stop_source> decoding_;
    WorkspaceInitialAudioWaveformPreparing* initial_ = nullptr;
    QObject* initialObservation_ = nullptr;
    std::optional<WorkspaceAudioWaveformPresentation> presentation_;
};

}  // namespace mirel::workspace
