#pragma once

#include <QObject>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Mirel/Canvas/Live/Status/WorkspaceDeviceRenderKey.h"

namespace mirel::canvas {

class WorkspaceSceneWorkScheduling;

// Names one waveform of the timeline's background-audio track.
struct WorkspaceTimelineAudioWaveformRequest {
    std::string cacheKey;
    std::filesystem::path sourceURL;
    double sourceDuration = 0;
    friend bool operator==(const WorkspaceTimelineAudioWaveformRequest&,
                           const WorkspaceTimelineAudioWaveformRequest&) = default;
};

struct WorkspacePreparedInitialAudioWaveform {
    WorkspaceTimelineAudioWaveformRequest request;
    std::vector<double> samples;
};

// Where waveform samples come from (the timeline's process-wide waveform cache). `done` is
// called on the main thread, once.
class WorkspaceTimelineAudioWaveformProviding {
public:
    virtual ~WorkspaceTimelineAudioWaveformProviding() = default;
    virtual void samples(const WorkspaceTimelineAudioWaveformRequest& request,
                         std::function<void(std::vector<double>)> done) = 0;
};

// Keeps the workspace's loading overlay up until the canvas reports its scene resources settled
// and the initial background-audio waveform is ready, and at least 0.65 s after creation; while a
// canvas on screen awaits it, also until that canvas holds a frame drawn from the settled scene
// (so the overlay never fades onto screens still black or light still unlit). Serves
// only the first load: once done it never comes back and later reports are ignored. Scene
// reports are folded and applied one main-thread turn later. Main thread only.
class WorkspaceInitialResourceLoadStatus final : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    static constexpr std::chrono::milliseconds kMinimumOverlayTime{650};

    WorkspaceInitialResourceLoadStatus(WorkspaceSceneWorkScheduling& scheduler,
                                       WorkspaceTimelineAudioWaveformProviding* waveforms,
                                       Clock clock = {}, QObject* parent = nullptr);
    ~WorkspaceInitialResourceLoadStatus() override;

    bool isPreparingInitialResources() const { return isPreparing_; }
    const std::optional<WorkspacePreparedInitialAudioWaveform>& preparedAudioWaveform() const {
        return prepared_;
    }

    void setSceneResourcesSettled(bool settled);
    // A canvas on screen awaits its first frame of the settled scene (true while it is shown);
    // a canvas that is not shown draws nothing, so nothing waits for it.
    void setSettledFramePresentationAwaited(bool awaited);
    // The canvas now shows a frame whose scene was settled when it was drawn (or reported its
    // failure to draw one, which it then shows instead). Forgotten if the scene unsettles again.
    void settledFramePresented();
    // Absent request: the project has no background audio.
    void prepareInitialAudioWaveform(std::optional<WorkspaceTimelineAudioWaveformRequest> request);
    bool ownsInitialAudioWaveformRequest(
        const WorkspaceTimelineAudioWaveformRequest& request) const;
    std::optional<std::vector<double>> preparedAudioWaveformSamples(
        const WorkspaceTimelineAudioWaveformRequest& request) const;

Q_SIGNALS:
    void preparingInitialResourcesChanged(bool preparing);
    void preparedAudioWaveformChanged();

private:
    void updateCompletion();
    bool isComplete() const;
    void setPreparing(bool preparing);

    WorkspaceSceneWorkScheduling& scheduler_;
    WorkspaceTimelineAudioWaveformProviding* waveforms_;
    Clock clock_;
    bool isPreparing_ = true;
    std::optional<WorkspacePreparedInitialAudioWaveform> prepared_;
    std::chrono::steady_clock::time_point startedAt_;
    bool sceneSettled_ = false;
    bool audioSettled_ = false;
    bool settledFrameAwaited_ = false;
    bool settledFramePresented_ = false;
    bool hasConfiguredInitialAudio_ = false;
    std::optional<WorkspaceTimelineAudioWaveformRequest> initialAudioRequest_;
    WorkspaceCanvasToken audioToken_ = 0;
    std::optional<std::uint64_t> completionGeneration_;
    std::uint64_t generation_ = 0;
    std::optional<bool> queuedSceneSettlement_;
    bool flushScheduled_ = false;
    std::shared_ptr<WorkspaceInitialResourceLoadStatus*> self_;
};

}  // namespace mirel::canvas
