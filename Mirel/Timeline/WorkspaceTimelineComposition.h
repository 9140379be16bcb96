#pragma once

#include <QObject>
#include <QPointer>
#include <memory>
#include <vector>

namespace mirel::workspace {
class WorkspaceSession;
class WorkspaceView;
}  // namespace mirel::workspace

namespace mirel::timeline {

struct CameraMotionPresetUseCases;
class NavigateWorkspaceTimelineUseCase;
class SceneTimelineMutationCommitter;
class SetWorkspacePlaybackUseCase;
class WorkspacePlaybackFrameTimer;
class WorkspaceTimelineModel;
class WorkspaceTimelineAudioPresenting;
class WorkspaceTimelineScreenVideoEditing;
class WorkspaceTimelineVideoTrimTrack;
class WorkspaceTimelineView;

// The timeline of one open workspace: its model over the session's document store, commit turn
// and transactor, the playback and navigation use cases, and the wiring into the session (the
// `timeline` editor, the control channel's playback requests) and, once a window shows the
// workspace, into its view (the timeline panel, the playback commands, the frame timer).
// Owned by the session (a child QObject), so it lives and dies with the workspace.
class WorkspaceTimelineComposition final : public QObject {
    Q_OBJECT
public:
    // Builds and registers the timeline of `session`; the session owns the result.
    static WorkspaceTimelineComposition& install(workspace::WorkspaceSession& session);
    // The composition installed in `session`, if any.
    static WorkspaceTimelineComposition* of(workspace::WorkspaceSession& session);
    ~WorkspaceTimelineComposition() override;

    WorkspaceTimelineModel& model() const { return *model_; }
    CameraMotionPresetUseCases& motionPresetUseCases() const { return *presetUseCases_; }
    SetWorkspacePlaybackUseCase& playbackControl() const { return *playback_; }
    NavigateWorkspaceTimelineUseCase& timelineNavigation() const { return *navigation_; }

    // Puts the timeline panel into the window's editor stage and connects the window's playback
    // commands and frame timer; returns the panel (owned by the stage).
    WorkspaceTimelineView& attach(workspace::WorkspaceView& view);

    // The device editing behind the screen-video trim track and the audio panel behind the
    // duration bar's waveform (not owned; each must outlive the composition or be cleared with
    // nullptr first). Panels attached before and after receive them.
    void setScreenVideoEditing(WorkspaceTimelineScreenVideoEditing* editing);
    void setAudio(WorkspaceTimelineAudioPresenting* audio);

private:
    explicit WorkspaceTimelineComposition(workspace::WorkspaceSession& session);

    workspace::WorkspaceSession& session_;
    // Before the committer and the model, which use it.
    std::unique_ptr<CameraMotionPresetUseCases> presetUseCases_;
    std::unique_ptr<SceneTimelineMutationCommitter> committer_;
    std::unique_ptr<WorkspaceTimelineModel> model_;
    std::unique_ptr<SetWorkspacePlaybackUseCase> playback_;
    std::unique_ptr<NavigateWorkspaceTimelineUseCase> navigation_;
    WorkspacePlaybackFrameTimer* frameTimer_ = nullptr;
    std::unique_ptr<WorkspaceTimelineVideoTrimTrack> trimTrack_;
    WorkspaceTimelineAudioPresenting* audio_ = nullptr;
    std::vector<QPointer<WorkspaceTimelineView>> panels_;
};

}  // namespace mirel::timeline
