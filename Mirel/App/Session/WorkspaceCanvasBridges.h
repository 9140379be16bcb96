#pragma once

#include <QObject>
#include <QPointer>
#include <memory>
#include <optional>

#include "Mirel/Canvas/Live/Session/WorkspaceCanvasLivePreviewing.h"
#include "Mirel/Canvas/Live/View/WorkspaceCanvasEditing.h"
#include "Mirel/Timeline/Playback/PlaybackFrameApplying.h"
#include "Mirel/Workspace/Camera/CameraInteractionSurface.h"

namespace mirel::canvas {
class WorkspaceCanvasArea;
class WorkspaceCanvasSession;
}  // namespace mirel::canvas
namespace mirel::timeline {
class WorkspaceTimelineComposition;
class WorkspaceTimelineLabelsPositionEditor;
class WorkspaceTimelineModel;
}  // namespace mirel::timeline
namespace mirel::workspace {
class WorkspaceBackgroundComposition;
class CanvasInteractionControls;
class WorkspaceCameraCanvasController;
class WorkspaceCameraComposition;
class WorkspaceCameraModel;
class WorkspaceLabelsModel;
class WorkspaceFocusPickingOverlay;
class WorkspaceSession;
}  // namespace mirel::workspace

namespace mirel::app {

// Timeline playback on the live canvas: the timeline's playback coordinator shows each frame
// through the canvas's frame sink, and every other playhead change (a scrub, the skimmer, a
// pause) reaches the canvas as its presented time. A child of the canvas session; detaches from
// the timeline when either goes.
class WorkspaceCanvasPlaybackBridge final : public QObject, public timeline::PlaybackFrameApplying {
    Q_OBJECT
public:
    WorkspaceCanvasPlaybackBridge(canvas::WorkspaceCanvasSession& canvas,
                                  timeline::WorkspaceTimelineComposition& timeline);
    ~WorkspaceCanvasPlaybackBridge() override;

    // PlaybackFrameApplying: false while the canvas has no view that draws.
    bool applyPlaybackFrame(const scene::SceneDocument& document, double time, bool isPlaying,
                            std::optional<double> hostTime) override;

private:
    void presentTimeline();

    canvas::WorkspaceCanvasSession& canvas_;
    QPointer<timeline::WorkspaceTimelineModel> timeline_;
    std::optional<std::pair<double, bool>> presented_;
};

// The camera's side of the canvas: orbit drags, wheel dollies and focus clicks on the canvas go
// to the camera model through its canvas controller, and the camera editing hit-tests and redraws
// through the canvas view. It floats the camera's control bar over the canvas area, draws the
// centre guides while the camera is panned, lays the click-to-focus layer over the view (with its
// crosshair while focus blur is on), and gates all of it by the timeline: camera edits wait
// while the timeline is busy (the whole canvas column takes no input while timeline edits are
// pending) and never happen while the document holds animation data the editor cannot edit.
// A child of the canvas session.
class WorkspaceCanvasCameraBridge final : public QObject,
                                          public canvas::WorkspaceCanvasCameraInteracting,
                                          public workspace::CameraInteractionSurface {
    Q_OBJECT
public:
    WorkspaceCanvasCameraBridge(canvas::WorkspaceCanvasSession& canvas,
                                workspace::WorkspaceCameraComposition& camera);
    ~WorkspaceCanvasCameraBridge() override;

    workspace::WorkspaceCameraCanvasController& controller() const { return *controller_; }

    // WorkspaceCanvasCameraInteracting.
    bool canEditCamera() const override;
    void previewOrbit(engine::Vector2 translation, engine::Vector2 viewportSize) override;
    void endOrbit() override;
    void cancelInteraction() override;
    bool handleFocusClick(engine::Vector2 normalizedPoint, std::optional<double> focusDistance,
                          bool optionHeld) override;
    void wheel(QWheelEvent& event) override;
    void cancelFocusPicking() override;
    void canvasDidDisappear() override;
    void canvasAreaDidAppear(canvas::WorkspaceCanvasArea& area) override;

    workspace::CanvasInteractionControls* controls() const;

    // CameraInteractionSurface.
    QSizeF viewSize() const override;
    std::optional<double> hitTest(QPointF viewPoint) const override;
    void requestRedraw() override;

private:
    void updateCanvasChrome();

    canvas::WorkspaceCanvasSession& canvas_;
    QPointer<workspace::WorkspaceCameraModel> model_;
    QPointer<workspace::WorkspaceCameraComposition> camera_;
    workspace::WorkspaceCameraCanvasController* controller_ = nullptr;
    QPointer<canvas::WorkspaceCanvasArea> area_;
    QPointer<workspace::CanvasInteractionControls> controls_;
    QPointer<workspace::WorkspaceFocusPickingOverlay> focusOverlay_;
    bool observesTimeline_ = false;
    // The focus distance the canvas measured for the click being handled.
    std::optional<std::optional<double>> clickFocusDistance_;
    bool canvasGoing_ = false;
};

// What the canvas draws before it is saved: the camera model's camera (the timeline's context or
// an edit in progress), the background and environment editors' settings while they differ
// from the document's, and the labels where the timeline shows them (a position being dragged
// moves them on the canvas before it is saved). Refreshes the canvas whenever one of them
// changes. A child of the canvas session.
class WorkspaceCanvasLivePreview final : public QObject,
                                         public canvas::WorkspaceCanvasLivePreviewing {
    Q_OBJECT
public:
    WorkspaceCanvasLivePreview(canvas::WorkspaceCanvasSession& canvas,
                               workspace::WorkspaceSession& session,
                               workspace::WorkspaceCameraComposition* camera,
                               workspace::WorkspaceBackgroundComposition* background,
                               timeline::WorkspaceTimelineLabelsPositionEditor* labels = nullptr);
    ~WorkspaceCanvasLivePreview() override;

    std::optional<canvas::WorkspaceCanvasCameraPresentation> camera() const override;
    std::optional<canvas::WorkspaceCanvasSettingsPreview<scene::SceneBackgroundSettings>>
    background() const override;
    std::optional<canvas::WorkspaceCanvasSettingsPreview<scene::SceneEnvironmentSettings>>
    environment() const override;
    std::optional<scene::SceneDirectionalLabelSettings> labels() const override;
    std::optional<scene::SceneDirectionalLabelPosition> labelsPosition() const override;

private:
    canvas::WorkspaceCanvasSession& canvas_;
    workspace::WorkspaceSession& session_;
    QPointer<workspace::WorkspaceCameraComposition> camera_;
    QPointer<workspace::WorkspaceBackgroundComposition> background_;
    QPointer<timeline::WorkspaceTimelineLabelsPositionEditor> labels_;
    QPointer<workspace::WorkspaceLabelsModel> labelsModel_;
    bool canvasGoing_ = false;
};

}  // namespace mirel::app
