#pragma once

#include <QObject>
#include <memory>
#include <optional>

#include "Mirel/Workspace/Audio/WorkspaceAudioModel.h"

namespace mirel::scene {
class BackgroundAudioCatalogProviding;
class BackgroundAudioDescriptorProviding;
class UserBackgroundAudioLibraryProviding;
class UserBackgroundAudioDescriptorProviding;
class UserBackgroundAudioLibraryOpening;
}  // namespace mirel::scene

namespace mirel::workspace {

class WorkspaceAudioTimelineWaveform;
class WorkspaceSession;
class WorkspaceView;

// The process-wide music sources (not owned; they outlive every workspace): the bundled catalog
// and the user's own audio folder. A source switches on only when all its ports are given.
struct WorkspaceAudioSources {
    const scene::BackgroundAudioCatalogProviding* catalog = nullptr;
    const scene::BackgroundAudioDescriptorProviding* catalogDescriptors = nullptr;
    const scene::UserBackgroundAudioLibraryProviding* userLibrary = nullptr;
    const scene::UserBackgroundAudioDescriptorProviding* userLibraryDescriptors = nullptr;
    const scene::UserBackgroundAudioLibraryOpening* userLibraryOpener = nullptr;
};

// The music sources an audio editor may offer; an absent client switches that source off. A
// client given here wins over one made from `sources`.
struct WorkspaceAudioEditingServices {
    std::optional<WorkspaceAudioCatalogClient> catalogClient;
    std::optional<WorkspaceAudioUserLibraryClient> userLibraryClient;
    WorkspaceAudioSources sources;
};

// The background-audio editing of one open workspace: the audio use cases over the session's
// mutation coordinator and the audio model, registered as the session's `audio` editor. `attach`
// shows the model's failures as alerts in a window.
//
// Owned by the session (a child QObject). Construction throws when the model cannot read the
// opening document (the workspace then does not open).
class WorkspaceAudioComposition final : public QObject {
    Q_OBJECT
public:
    static WorkspaceAudioComposition& install(WorkspaceSession& session,
                                              const WorkspaceAudioEditingServices& services = {});
    static WorkspaceAudioComposition* of(WorkspaceSession& session);
    ~WorkspaceAudioComposition() override;

    WorkspaceAudioModel& audio() const { return *audio_; }
    // The waveform of the shown track for the timeline (its duration set by whoever shows it).
    WorkspaceAudioTimelineWaveform& timelineWaveform() const { return *waveform_; }

    void attach(WorkspaceView& view);

private:
    struct UseCases;
    WorkspaceAudioComposition(WorkspaceSession& session,
                              const WorkspaceAudioEditingServices& services);
    std::optional<WorkspaceAudioCatalogClient> catalogClient(
        const WorkspaceAudioEditingServices& services) const;
    std::optional<WorkspaceAudioUserLibraryClient> userLibraryClient(
        const WorkspaceAudioEditingServices& services) const;

    WorkspaceSession& session_;
    std::unique_ptr<UseCases> useCases_;
    std::unique_ptr<WorkspaceAudioModel> audio_;
    std::unique_ptr<WorkspaceAudioTimelineWaveform> waveform_;
};

}  // namespace mirel::workspace
