#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

#include "Mirel/Workspace/Views/WorkspaceWeakTarget.h"

class QTimer;

namespace mirel::workspace {

class CameraInteractionSurface;
class WorkspaceCameraModel;
class WorkspaceCameraTimelineEditing;
class WorkspaceFocusPickingState;
class WorkspaceSession;
class WorkspaceView;

// The camera editing of one open workspace: the camera model (registered as the session's
// `camera` editor, saving through the session's coordinator in its commit turn, expecting the
// revision the session's editors expect), the click-to-focus state, and a frame clock that
// drives rotation animations while one runs. Once a window shows the workspace, `attach` puts the
// camera inspector and its header reset into the window's inspector, shows the camera's save
// failures as alerts and ends click-to-focus when the export panel opens or the inspector hides.
//
// Owned by the session (a child QObject). The timeline and the canvas plug in later through
// `setTimeline` (routing hooks, presentation and the inspector's availability) and
// `setInteractionSurface` (focus hit tests); until then every edit goes to the authored camera
// and, after each save, the document's authored camera is presented again.
class WorkspaceCameraComposition final : public QObject {
    Q_OBJECT
public:
    // Builds and registers the camera editing of `session`; the session owns the result.
    static WorkspaceCameraComposition& install(WorkspaceSession& session);
    // The composition installed in `session`, if any.
    static WorkspaceCameraComposition* of(WorkspaceSession& session);
    ~WorkspaceCameraComposition() override;

    WorkspaceCameraModel& model() const { return *model_; }
    WorkspaceFocusPickingState& focusPicking() const { return *focusPicking_; }

    // The timeline as the camera inspector reads it; `owner` is its lifetime. The caller also
    // configures the model's routing and replaces the after-save presentation
    // (`setCanonicalDocumentDidChange`) with the timeline's own.
    void setTimeline(WorkspaceCameraTimelineEditing* timeline, QObject* owner);
    WorkspaceCameraTimelineEditing* timeline() const { return timeline_.get(); }
    // What the model calls after every save (and failed save); by default (and after an empty
    // hook) it presents the document's authored camera.
    void setCanonicalDocumentDidChange(std::function<void()> hook);
    // The live canvas, for focus hit tests and redraws; `owner` is its lifetime.
    void setInteractionSurface(CameraInteractionSurface* surface, QObject* owner);
    CameraInteractionSurface* interactionSurface() const { return surface_.get(); }

    // Registers the camera inspector section of `view` and connects the window's events.
    void attach(WorkspaceView& view);

    // Whether the rotation frame clock runs (only while a rotation animation does).
    bool isFrameClockRunning() const;
    // Seconds on the steady clock, the time base of the frames handed to the model.
    static double steadyHostTime();

private:
    explicit WorkspaceCameraComposition(WorkspaceSession& session);
    void updateFrameClock();

    WorkspaceSession& session_;
    std::unique_ptr<WorkspaceCameraModel> model_;
    std::unique_ptr<WorkspaceFocusPickingState> focusPicking_;
    WorkspaceWeakTarget<WorkspaceCameraTimelineEditing> timeline_;
    WorkspaceWeakTarget<CameraInteractionSurface> surface_;
    std::function<void()> canonicalDocumentDidChange_;
    QTimer* frameClock_ = nullptr;
};

}  // namespace mirel::workspace
