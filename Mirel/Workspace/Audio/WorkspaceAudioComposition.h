#pragma once

#include <QObject>
#include <memory>
#include <optional>

#include "Mirel/Workspace/Audio/WorkspaceAudioModel.h"

namespace mirel::workspace {

class WorkspaceSession;
class WorkspaceView;

// The music sources an audio editor may offer; an absent client switches that source off.
struct WorkspaceAudioEditingServices {
    std::optional<WorkspaceAudioCatalogClient> catalogClient;
    std::optional<WorkspaceAudioUserLibraryClient> userLibraryClient;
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

    void attach(WorkspaceView& view);

private:
    struct UseCases;
    WorkspaceAudioComposition(WorkspaceSession& session,
                              const WorkspaceAudioEditingServices& services);

    WorkspaceSession& session_;
    std::unique_ptr<UseCases> useCases_;
    std::unique_ptr<WorkspaceAudioModel> audio_;
};

}  // namespace mirel::workspace
