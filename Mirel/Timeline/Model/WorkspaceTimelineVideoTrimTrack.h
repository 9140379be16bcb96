#pragma once

#include <QObject>
#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <variant>
#include <vector>

#include "Mirel/Timeline/Model/WorkspaceTimelineScreenVideoEditing.h"
#include "Mirel/Timeline/Model/WorkspaceTimelineTypes.h"
#include "Mirel/Workspace/Audio/WorkspaceTimelineVideoAudioWaveformRequest.h"

namespace mirel::workspace {
class WorkspaceTimelineAudioWaveformCache;
}  // namespace mirel::workspace

namespace mirel::timeline {

class WorkspaceTimelineModel;

// Which boundary of a screen video's trim the user edits, or the whole range.
enum class WorkspaceTimelineVideoTrimHandle { sourceStart, sourceEnd, selection };
enum class WorkspaceTimelineVideoTrimCommandKind {
    discardBeforePlayhead,
    discardAfterPlayhead,
    restoreFullVideo
};

// The state and operations of the screen-video trim track of a timeline: the selected device's
// video identified, its duration loaded by inspecting the file (a late answer for another video
// is dropped), the trim range shown (this track's unsaved preview over the stored trim), the trim
// actions the transport may offer, live previews and saves of a dragged range, the transport's
// commands, the playhead moved to an edited boundary, and the waveform of the video's own sound
// (from the process's waveform cache, decoded away from the main thread). Saves go through the
// device editing port; a failed save is the device editor's to report. Main thread only.
class WorkspaceTimelineVideoTrimTrack final : public QObject {
    Q_OBJECT
public:
    static constexpr double kGrid = 1.0 / 600.0;
    static constexpr double kLongestSource = 86400;

    struct Idle {
        friend bool operator==(const Idle&, const Idle&) = default;
    };
    struct Loading {
        std::string identity;
        friend bool operator==(const Loading&, const Loading&) = default;
    };
    struct Loaded {
        std::string identity;
        scene::InspectSceneDeviceScreenVideoResult inspection;
        friend bool operator==(const Loaded&, const Loaded&) = default;
    };
    struct Failed {
        std::string identity;
        friend bool operator==(const Failed&, const Failed&) = default;
    };
    using DurationLoadState = std::variant<Loading, Loaded, Failed, Idle>;

    // `cache` defaults to the process's waveform cache.
    WorkspaceTimelineVideoTrimTrack(
        WorkspaceTimelineModel& model, WorkspaceTimelineScreenVideoEditing& editing,
        QObject* parent = nullptr, workspace::WorkspaceTimelineAudioWaveformCache* cache = nullptr);
    ~WorkspaceTimelineVideoTrimTrack() override;

    std::optional<WorkspaceTimelineScreenVideoSource> source() const;
    std::optional<std::string> sourceIdentity() const;
    const DurationLoadState& durationLoadState() const { return loadState_; }
    bool selectedVideoHasAudioTrack() const { return hasAudioTrack_; }
    // Starts inspecting the current video (a newer call supersedes a running one).
    void loadSourceDuration();
    std::optional<double> loadedDuration() const;
    bool durationFailed() const;
    // The range the trim bar shows: within 0 … d and at least 1/600 s long.
    std::optional<scene::SceneVideoTrimRange> presentedTrim() const;
    WorkspaceTimelineVideoTrimActionAvailability availability() const;
    WorkspaceTimelineVideoTrimActionAvailability availability(
        const WorkspaceTimelineScreenVideoSource& source, double duration,
        const scene::SceneVideoTrimRange& range) const;

    bool isSelected() const { return selected_; }
    bool isMutatingDevice() const { return editing_.isMutating(); }
    void setSelected(bool selected);
    // The trim bar's reports.
    void previewTrim(const scene::SceneVideoTrimRange& range,
                     WorkspaceTimelineVideoTrimHandle handle);
    void commitTrim(const scene::SceneVideoTrimRange& range,
                    WorkspaceTimelineVideoTrimHandle handle);
    void clearPreview();
    void applyCommand(WorkspaceTimelineVideoTrimCommandKind kind);

    // The waveform request of the video's own sound: none without a loaded inspection of the
    // current video, or when the video has no sound or no usable asset record.
    std::optional<workspace::WorkspaceTimelineVideoAudioWaveformRequest> videoAudioWaveformRequest()
        const;
    // Its samples once decoded; empty before, and when there is none.
    const std::vector<double>& videoAudioWaveformSamples() const { return waveformSamples_; }
    bool isLoadingVideoAudioWaveform() const { return waveformStop_ != nullptr; }

    // The original-audio volume as presented (a preview of this source wins over the stored one).
    double presentedAudioVolume() const;
    void previewAudioVolume(double volume);
    void commitAudioVolume(double volume);

    // Counts the changes of what the track shows: its own and the timeline's other than the
    // current time's (which `changed` also relays).
    std::int64_t presentationVersion() const;

Q_SIGNALS:
    void changed();

private:
    // Emits `changed` for a change of the track's own.
    void notifyChanged();
    struct Preview {
        WorkspaceTimelineScreenVideoSource source;
        std::optional<scene::SceneVideoTrimRange> trim;
    };
    double playheadSourceTime(const WorkspaceTimelineScreenVideoSource& source, double duration,
                              const scene::SceneVideoTrimRange& range) const;
    void presentBoundary(WorkspaceTimelineVideoTrimHandle handle,
                         const scene::SceneVideoTrimRange& range,
                         const WorkspaceTimelineScreenVideoSource& source);
    bool previewSteps(const scene::SceneVideoTrimRange& range,
                      WorkspaceTimelineVideoTrimHandle handle,
                      const WorkspaceTimelineScreenVideoSource& source, double duration,
                      std::optional<scene::SceneVideoTrimRange>& trim);
    void sourceChanged();
    void refreshAudioWaveform();

    WorkspaceTimelineModel& model_;
    WorkspaceTimelineScreenVideoEditing& editing_;
    DurationLoadState loadState_ = Idle{};
    std::optional<std::string> lastIdentity_;
    bool hasAudioTrack_ = false;
    bool selected_ = false;
    std::optional<Preview> preview_;
    std::optional<std::pair<WorkspaceTimelineScreenVideoSource, double>> audioPreview_;
    std::uint64_t loadRun_ = 0;
    std::int64_t ownChanges_ = 0;
    workspace::WorkspaceTimelineAudioWaveformCache& cache_;
    std::optional<workspace::WorkspaceTimelineVideoAudioWaveformRequest> waveformRequest_;
    std::vector<double> waveformSamples_;
    std::shared_ptr<std::stop_source> waveformStop_;
};

}  // namespace mirel::timeline
