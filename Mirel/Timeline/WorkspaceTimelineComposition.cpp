/*
 * Creates one timeline model for a workspace session, with its committer and use cases, and
 * connects it to menu commands, playback requests and the panels of the session's views. install()
 * finds or creates the composition, which the session owns as a child object; attach() then builds
 * a panel for a view and ties it to the stage. The panels share the model, the trim track and the
 * audio source. setScreenVideoEditing() and setAudio() update the panels attached so far, and
 * attach() gives later panels the current values, so these calls may come in either order.
 */
#include "Mirel/Timeline/WorkspaceTimelineComposition.h"

#include <QEvent>
#include <QPointer>
#include <QtGlobal>
#include "Mirel/Repository/Coordinator/WorkspaceMutationCoordinator.h"
#include "Mirel/Support/FailurePresentation.h"
#include "Mirel/Support/UUID.h"
#include "Mirel/Timeline/Model/SceneTimelineMutationCommitter.h"
#include "Mirel/Timeline/Model/WorkspaceTimelineModel.h"
#include "Mirel/Timeline/Model/WorkspaceTimelineVideoTrimTrack.h"
#include "Mirel/Timeline/Playback/WorkspacePlaybackFrameTimer.h"
#include "Mirel/Timeline/Playback/WorkspaceScenePlaybackCoordinator.h"
#include "Mirel/Timeline/Presets/CameraMotionPresetUseCases.h"
#include "Mirel/Timeline/UseCases/WorkspacePlaybackUseCases.h"
#include "Mirel/Timeline/Views/WorkspaceTimelineTrackView.h"
#include "Mirel/Timeline/Views/WorkspaceTimelineView.h"
#include "Mirel/Workspace/Session/WorkspaceDocumentStore.h"
#include "Mirel/Workspace/Session/WorkspaceSession.h"
#include "Mirel/Workspace/Views/Inspector/WorkspaceInspectorHost.h"
#include "Mirel/Workspace/Views/WorkspaceEditorStage.h"
#include "Mirel/Workspace/Views/WorkspaceFailureAlerts.h"
#include "Mirel/Workspace/Views/WorkspaceView.h"

namespace mirel::timeline {

namespace {
// The constructor sets this name and of() searches by it; if the two differed, install() would
// create a second composition for the same session.
constexpr const char* kTimelineCompositionObjectName = "workspace.timeline.composition";

// A menu command that failed: a moved revision or a cancellation is retried by the next key
// press; anything else is logged, as a menu command has no place to show it.
void dropTimelineMenuCommandFailure(const std::exception_ptr& failure) {
    using scene::ProjectOperationFailure;
    // Cancellation is tested first because it is an expected outcome and should not reach the log.
    if (support::isCancellation<ProjectOperationFailure>(failure))
        return;
    // Null when the failure is of another kind, in which case the log line below uses the general
    // text.
    const auto own = support::failureOfKind<ProjectOperationFailure>(failure);
    if (own && own->code == ProjectOperationFailure::Code::revisionConflict)
        return;
    qWarning("Timeline menu command failed: %s",
             own ? own->message.c_str() : "an unexpected error occurred");
}

// Tells the timeline panel when the stage's inspector column appears or goes.
class InspectorVisibilityFilter final : public QObject {
public:
    // The panel is the filter's parent, so the filter is deleted with it and the plain panel_
    // pointer does not outlive its target.
    InspectorVisibilityFilter(workspace::WorkspaceEditorStage* stage, WorkspaceTimelineView* panel)
        : QObject(panel), stage_(stage), panel_(panel) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Showing, hiding and the column sliding in or out all move or show the host.
        if (event->type() == QEvent::Show || event->type() == QEvent::Hide ||
            event->type() == QEvent::Move || event->type() == QEvent::Resize)
            panel_->setShowsInspector(stage_->showsInspector());
        // The base returns false, so the event goes on to the inspector host; the filter only
        // observes.
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<workspace::WorkspaceEditorStage> stage_;
    WorkspaceTimelineView* panel_;
};
}  // namespace

// May be called repeatedly: a session that already has a composition gets the same one back. A new
// one is not leaked, as the constructor makes the session its parent.
WorkspaceTimelineComposition& WorkspaceTimelineComposition::install(
    workspace::WorkspaceSession& session) {
    if (WorkspaceTimelineComposition* existing = of(session))
        return *existing;
    return *new WorkspaceTimelineComposition(session);
}

WorkspaceTimelineComposition* WorkspaceTimelineComposition::of(
    workspace::WorkspaceSession& session) {
    // Returns null when none is installed. Only direct children are searched, as the composition
    // is parented to the session itself.
    return session.findChild<WorkspaceTimelineComposition*>(kTimelineCompositionObjectName,
                                                            Qt::FindDirectChildrenOnly);
}

// The order of creation follows the dependencies: the committer uses the preset use cases, the
// model uses the committer, and the playback and navigation use cases use the model.
WorkspaceTimelineComposition::WorkspaceTimelineComposition(workspace::WorkspaceSession& session)
    : QObject(&session), session_(session) {
    setObjectName(kTimelineCompositionObjectName);
    presetUseCases_ = CameraMotionPresetUseCases::make(session.mutationCoordinator());
    committer_ = std::make_unique<SceneTimelineMutationCommitter>(
        session.mutationCoordinator(),
        [presets = presetUseCases_.get()](const PendingMutation::Preset& preset,
                                          const std::string& projectID,
                                          const std::string& requestID, std::stop_token stop) {
            // The pending preset carries the revision it expects, which is passed on unchanged,
            // and the stop token goes along so that the insertion can be cancelled.
            return presets->insertPreset.execute(
                {projectID, preset.expectedRevision, requestID, scene::SceneOperationAuthor::human,
                 preset.presetID, preset.startTime},
                std::move(stop));
        });
    model_ = std::make_unique<WorkspaceTimelineModel>(
        session.documentStore(), session.mutationQueue(), *committer_, nullptr);
    model_->setMotionPresetUseCases(presetUseCases_.get());
    playback_ = std::make_unique<SetWorkspacePlaybackUseCase>(*model_);
    navigation_ = std::make_unique<NavigateWorkspaceTimelineUseCase>(*model_);
    session.editors().add(*model_);

    // Menu commands go through the use cases with their own request identifiers; a revision that
    // moved meanwhile or a cancellation is dropped, as a repeated key press retries, and anything
    // else is logged.
    WorkspaceTimelineModel* model = model_.get();
    SetWorkspacePlaybackUseCase* playback = playback_.get();
    NavigateWorkspaceTimelineUseCase* navigation = navigation_.get();
    // Project, revision and play state are read when the command runs, not when the route is set
    // up. The playback command is a toggle: it asks for paused while the model plays and for
    // playing otherwise. A fresh UUID makes each press a request of its own.
    model_->setCommandRoutes(
        [model, playback] {
            try {
                playback->execute({model->documentProjectID(), model->documentRevision(),
                                   "menu_playback_" + support::makeLowercaseUUIDString(),
                                   model->isPlaying() ? WorkspacePlaybackDesiredState::paused
                                                      : WorkspacePlaybackDesiredState::playing});
            } catch (...) {
                // The exception is handled here, so a failed command does not throw into the code
                // that triggered the menu item.
                dropTimelineMenuCommandFailure(std::current_exception());
            }
        },
        [model, navigation](WorkspaceTimelineNavigationAction action) {
            try {
                navigation->execute({model->documentProjectID(), model->documentRevision(),
                                     "menu_timeline_" + support::makeLowercaseUUIDString(),
                                     action});
            } catch (...) {
                dropTimelineMenuCommandFailure(std::current_exception());
            }
        });
    // Unlike the menu route, this one uses the caller's project, revision and request identifier
    // and asks for a definite state, so a request to play does not pause a timeline that is
    // already playing.
    session.setPlaybackControl([playback](const workspace::WorkspaceControlPlaybackRequest& request,
                                          workspace::WorkspaceControlRequestHandling::Completion<
                                              workspace::WorkspaceControlPlaybackResult>
                                              done) {
        try {
            SetWorkspacePlaybackResult result = playback->execute(
                {request.projectID, request.expectedRevision, request.requestID,
                 request.state == workspace::WorkspaceControlPlaybackState::playing
                     ? WorkspacePlaybackDesiredState::playing
                     : WorkspacePlaybackDesiredState::paused});
            // The reply is built from the use case's result, not from the request, so the caller
            // learns the resulting state and whether anything changed.
            done(support::Outcome<workspace::WorkspaceControlPlaybackResult>::success(
                {result.projectID, result.requestID, result.revision, result.changed,
                 result.state == WorkspacePlaybackDesiredState::playing
                     ? workspace::WorkspaceControlPlaybackState::playing
                     : workspace::WorkspaceControlPlaybackState::paused,
                 result.currentTimeSeconds, result.durationSeconds}));
        } catch (...) {
            // The exception is handed to the completion as a failure outcome, so the caller gets
            // the reason and not just silence.
            done(support::Outcome<workspace::WorkspaceControlPlaybackResult>::failure(
                std::current_exception()));
        }
    });
    // With the model as context object, Qt drops this connection when the model is destroyed, so
    // the captured pointer is not used after that.
    connect(&session.documentStore(), &workspace::WorkspaceDocumentStore::documentChanged,
            model_.get(), [model] { model->documentDidChange(); });
}

// Destroyed with the session's children, after the session released its editors and drained its
// commit queue, so no commit of the model is still running.
WorkspaceTimelineComposition::~WorkspaceTimelineComposition() = default;

// Builds a panel for one view and returns it. The model comes from the session's composition, so
// playback, edits and the playhead are shared by the views attached here.
WorkspaceTimelineView& WorkspaceTimelineComposition::attach(workspace::WorkspaceView& view) {
    auto* panel = new WorkspaceTimelineView(*model_);
    view.editorStage().setTimeline(panel);
    view.setPlayback(model_.get(), this);
    WorkspaceTimelineModel* model = model_.get();
    // The model is the context of these connections, so they end with the model even if the view
    // lives longer.
    connect(&view.editorStage(), &workspace::WorkspaceEditorStage::disappeared, model,
            [model] { model->stopForDisappear(); });
    connect(&view.editorStage(), &workspace::WorkspaceEditorStage::editorTimelineHidden, model,
            [model] {
                // A hidden timeline gets no further drag movement, so the drag is cancelled
                // instead of being left half done. Playback is not stopped in this case.
                model->cancelActiveClipDrag();
                model->clearSkimmer();
            });
    connect(&view, &workspace::WorkspaceView::exportPresentationBegan, model, [model] {
        model->pause();
        model->clearSkimmer();
    });

    // The frame timer runs while the timeline plays, bound to the panel's window.
    auto* frameTimer = new WorkspacePlaybackFrameTimer(panel);
    frameTimer->attach(panel);
    auto onFrame = [model](double hostTime) {
        // The coordinator may have nothing to report for a frame; the model is told only when
        // there is an update.
        if (auto update = model->playbackCoordinator().advance(hostTime))
            model->scenePlaybackDidAdvance(*update);
    };
    // Starts from the current state, because the model may already be playing when the panel is
    // attached and the changed signal reports only later changes.
    frameTimer->update(model->isPlaying(), onFrame);
    connect(model, &WorkspaceTimelineModel::changed, frameTimer,
            [frameTimer, model] { frameTimer->setActive(model->isPlaying()); });
    // Holds the timer of the panel attached last; an earlier panel's timer keeps its own
    // connection to the model.
    frameTimer_ = frameTimer;

    // The stage owns whether the animation track shows (it makes the timeline tall) and where the
    // inspector column lies over the timeline's trailing edge.
    workspace::WorkspaceEditorStage* stage = &view.editorStage();
    // The stage's value is copied before the two are connected, so this first update is not sent
    // back to the stage. Afterwards changes go both ways: hiding the track in the panel sets the
    // stage to false, and if the stage reports that back, the panel already holds false and emits
    // nothing.
    panel->setShowsAnimationTrack(stage->showsAnimationTrack());
    connect(stage, &workspace::WorkspaceEditorStage::showsAnimationTrackChanged, panel,
            &WorkspaceTimelineView::setShowsAnimationTrack);
    connect(panel, &WorkspaceTimelineView::showsAnimationTrackChanged, stage,
            &workspace::WorkspaceEditorStage::setShowsAnimationTrack);
    // Connected before the trim track is set below, so the stage also hears about a track that
    // exists already.
    connect(panel, &WorkspaceTimelineView::showsVideoTrackChanged, stage,
            &workspace::WorkspaceEditorStage::setShowsScreenVideoTrack);
    // Sets the starting state by hand; the event filter reports only what happens to the host from
    // now on.
    panel->setShowsInspector(stage->showsInspector());
    stage->inspectorHost().installEventFilter(new InspectorVisibilityFilter(stage, panel));
    // The last failed timeline save is shown as the window's alert; dismissing it clears it.
    view.failureAlerts().addSource(workspace::modelFailureAlertSource(
        "workspace.timeline.saveFailed", workspace::WorkspaceFailureMessageStyle::plain, model,
        &WorkspaceTimelineModel::clearFailure, &WorkspaceTimelineModel::failureChanged));

    // From here the panel also receives later trim track and audio changes. The next two lines
    // give it the values set before it was attached.
    panels_.emplace_back(panel);
    panel->setVideoTrimTrack(trimTrack_.get());
    panel->trackView().setAudio(audio_);
    return *panel;
}

// Replaces the shared trim track, or removes it when editing is null. The editing object is passed
// by reference to the new track.
void WorkspaceTimelineComposition::setScreenVideoEditing(
    WorkspaceTimelineScreenVideoEditing* editing) {
    // The panels let go of the old track before it is deleted, while it is still a complete
    // object. A replacement therefore passes through a moment with no track, and a panel that
    // showed the old video track reports it hidden and then shown again.
    for (const auto& panel : panels_) {
        // Entries can be null here, since a panel may be gone while its place in the list remains.
        if (panel)
            panel->setVideoTrimTrack(nullptr);
    }
    trimTrack_.reset();
    if (editing)
        trimTrack_ = std::make_unique<WorkspaceTimelineVideoTrimTrack>(*model_, *editing);
    // Without an editing object trimTrack_ is empty, so this passes null again and the panels stay
    // without a track.
    for (const auto& panel : panels_) {
        if (panel)
            panel->setVideoTrimTrack(trimTrack_.get());
    }
}

void WorkspaceTimelineComposition::setAudio(WorkspaceTimelineAudioPresenting* audio) {
    // Kept for panels attached later, which get it in attach(); the loop serves those already
    // there.
    audio_ = audio;
    for (const auto& panel : panels_) {
        if (panel)
            panel->trackView().setAudio(audio);
    }
}

}  // namespace mirel::timeline
