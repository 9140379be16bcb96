#pragma once

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Mirel/Scene/Clips/SceneDirectionalLabelPosition.h"
#include "Mirel/Support/BackgroundWorkGroup.h"
#include "Mirel/Workspace/Camera/WorkspaceCameraEditTarget.h"
#include "Mirel/Workspace/Labels/WorkspaceLabelsPositionEditing.h"
#include "Mirel/Workspace/Session/WorkspaceEditor.h"

namespace mirel::scene {
class UpdateSceneDirectionalLabelAnimationEndpointsUseCase;
struct UpdateSceneDirectionalLabelAnimationEndpointsRequest;
class ProjectOperationFailure;
}  // namespace mirel::scene
namespace mirel::workspace {
class WorkspaceDocumentStore;
class WorkspaceMutationIntentQueue;
class WorkspaceSession;
}  // namespace mirel::workspace

namespace mirel::timeline {

class WorkspaceTimelineModel;

// The labels-position edit in progress: the stored position of the selected keyframe when it
// began, every clip endpoint it writes, the revision it was computed against, and whether a target
// already differs from the baseline (so it must be saved even when the value stays).
struct WorkspaceLabelsPositionEditSession {
    scene::SceneDirectionalLabelPosition baseline;
    std::vector<workspace::WorkspaceTimelineEndpointReference> targets;
    std::int64_t expectedRevision = 0;
    bool requiresSynchronization = false;
};

// Where the directional labels stand on the timeline and the editing of that position at the
// keyframe selected at the playhead: every preview replaces the shown position, the end of an edit
// saves it once to every linked clip endpoint through the label animation endpoints use case,
// holding the workspace commit turn only around that call. A running save counts as a pending
// timeline mutation; its failure is kept as the position's failure (a labels alert).
//
// A save overtaken by a write from outside the workspace (the agent's) waits for that write to
// reach the document store, then is saved again on the new revision when the write left the
// edited endpoints where the edit began, and refused otherwise with a failure saying so.
//
// Main thread only. Owned by the session (a child QObject) when installed.
class WorkspaceTimelineLabelsPositionEditor final
    : public QObject,
      public workspace::WorkspaceLabelsPositionEditing {
    Q_OBJECT
public:
    WorkspaceTimelineLabelsPositionEditor(
        WorkspaceTimelineModel& timeline, workspace::WorkspaceDocumentStore& documentStore,
        workspace::WorkspaceMutationIntentQueue& mutationQueue,
        const scene::UpdateSceneDirectionalLabelAnimationEndpointsUseCase& updateLabelPositions,
        QObject* parent = nullptr);
    ~WorkspaceTimelineLabelsPositionEditor() override;

    // Builds the editor over the timeline installed in `session` (installing it when missing),
    // owned by the session; a second call returns the first editor.
    static WorkspaceTimelineLabelsPositionEditor& install(workspace::WorkspaceSession& session);

    // Where the labels are shown now: the edit preview, else the position at the hover time, else
    // the selected keyframe's when it is presented, else the position at the playhead.
    scene::SceneDirectionalLabelPosition labelsPosition() const;
    const std::optional<scene::SceneDirectionalLabelPosition>& labelsPositionPreview() const {
        return preview_;
    }
    const std::optional<WorkspaceLabelsPositionEditSession>& labelsPositionEditSession() const {
        return session_;
    }
    bool isSaving() const { return saving_; }
    // The revision of an outside write that a refused save waits to see in the store.
    std::optional<std::int64_t> awaitedOutsideRevision() const { return awaitedRevision_; }

    // WorkspaceLabelsPositionEditing. While playing, the fields show the position at the time
    // playback started, as every inspector does.
    scene::SceneDirectionalLabelPosition inspectorLabelsPosition() const override;
    bool canEditLabelsPosition() const override;
    void previewLabelsPositionX(double x) override;
    void previewLabelsPositionY(double y) override;
    void commitLabelsPosition() override;
    const std::optional<scene::ProjectOperationFailure>& positionFailure() const override {
        return failure_;
    }
    void clearPositionFailure() override;
    void observe(const QObject* context, std::function<void()> onChange) override;

    static std::string makeLabelsPositionMutationID();
    // What a save failing with something other than a project failure reports.
    static scene::ProjectOperationFailure saveFailure();
    // What a save overtaken by `writer`'s change of the edited endpoints reports.
    static scene::ProjectOperationFailure changedByFailure(
        workspace::WorkspaceOutsideWriter writer);

Q_SIGNALS:
    void changed();

private:
    std::optional<scene::SceneDirectionalLabelPosition> selectedKeyframeLabelsPosition() const;
    void beginLabelsPositionEditIfNeeded();
    // Ends an open edit whose keyframe is no longer the one at the playhead; nothing is saved.
    void endLabelsPositionEditIfStale();
    // Whether the open edit still edits the keyframes at the playhead.
    bool editsKeyframeAtPlayhead() const;
    // Ends an open edit with nothing saved and takes its preview back (the live interactions of
    // the workspace cancelled).
    void cancelLabelsPositionEdit();
    void preview(const std::function<void(scene::SceneDirectionalLabelPosition&)>& change);
    // One save of an ended edit: what it asks, and what the edited endpoints held when it began.
    struct SaveAttempt;
    void saveLabelsPosition(SaveAttempt attempt);
    void saveSucceeded(const scene::SceneDirectionalLabelPosition& requested);
    void saveFailed(std::exception_ptr failure, SaveAttempt attempt);
    // After a revision conflict, once the store holds `revision`: saves again or refuses;
    // `overtaken` is told when that revision never arrives.
    void retryAfterOutsideWrite(SaveAttempt attempt, std::int64_t revision,
                                scene::ProjectOperationFailure overtaken);
    void retryOrRefuse(SaveAttempt attempt);
    void endFailedSave(std::optional<scene::ProjectOperationFailure> shown);
    void setFailure(std::optional<scene::ProjectOperationFailure> failure);
    void setPreview(const std::optional<scene::SceneDirectionalLabelPosition>& preview);
    void setSaving(bool saving);
    // Opens or ends the edit session; the timeline reports an open one as a live interaction.
    void setSession(std::optional<WorkspaceLabelsPositionEditSession> session);

    WorkspaceTimelineModel& timeline_;
    // The session may delete the timeline first when it closes.
    QPointer<WorkspaceTimelineModel> timelineAlive_;
    workspace::WorkspaceDocumentStore& documentStore_;
    workspace::WorkspaceMutationIntentQueue& mutationQueue_;
    const scene::UpdateSceneDirectionalLabelAnimationEndpointsUseCase& updateLabelPositions_;
    // Owned only when installed into a session.
    std::unique_ptr<scene::UpdateSceneDirectionalLabelAnimationEndpointsUseCase> ownedUseCase_;
    std::optional<scene::SceneDirectionalLabelPosition> preview_;
    std::optional<WorkspaceLabelsPositionEditSession> session_;
    bool saving_ = false;
    bool wasPlaying_ = false;
    double playbackStartTime_ = 0;
    std::optional<scene::ProjectOperationFailure> failure_;
    std::optional<std::int64_t> awaitedRevision_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    // Last: waits for a save still running on a worker thread, which uses the use case.
    support::BackgroundWorkGroup work_;
};

}  // namespace mirel::timeline
