/*
 * Connects a workspace canvas session to the timeline, the camera editing and the unsaved editor
 * settings. The playback bridge passes frames to the canvas's sink and the presented time to the
 * session; the camera bridge turns canvas input into controller calls and keeps the controls,
 * overlay and guides in step with the camera and timeline; the live preview answers the canvas
 * with editor values that differ from the saved document. Each bridge is a QObject child of the
 * canvas session, registers itself in its constructor and withdraws in its destructor. The two
 * that register with the canvas itself first check that the session is not already being
 * destroyed.
 */
#include "Mirel/App/Session/WorkspaceCanvasBridges.h"

#include <QTimer>
#include <QWheelEvent>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "Mirel/Canvas/Live/Scene/WorkspaceScenePlaybackFrameSink.h"
#include "Mirel/Canvas/Live/Session/WorkspaceCanvasSession.h"
#include "Mirel/Canvas/Live/View/WorkspaceCanvasView.h"
#include "Mirel/Scene/Background/SceneBackgroundProjection.h"
#include "Mirel/Scene/Environment/SceneEnvironmentProjection.h"
#include "Mirel/Scene/Labels/SceneDirectionalLabelProjection.h"
#include "Mirel/Timeline/Labels/WorkspaceTimelineLabelsPositionEditor.h"
#include "Mirel/Timeline/Model/WorkspaceTimelineModel.h"
#include "Mirel/Timeline/Playback/WorkspaceScenePlaybackCoordinator.h"
#include "Mirel/Timeline/WorkspaceTimelineComposition.h"
#include "Mirel/Workspace/Background/WorkspaceBackgroundComposition.h"
#include "Mirel/Workspace/Background/WorkspaceBackgroundModel.h"
#include "Mirel/Workspace/Camera/Canvas/CanvasInteractionControls.h"
#include "Mirel/Workspace/Camera/Canvas/WorkspaceCameraCanvasController.h"
#include "Mirel/Workspace/Camera/Focus/WorkspaceFocusPickingOverlay.h"
#include "Mirel/Workspace/Camera/Focus/WorkspaceFocusPickingState.h"
#include "Mirel/Workspace/Camera/WorkspaceCameraComposition.h"
#include "Mirel/Workspace/Camera/WorkspaceCameraModel.h"
#include "Mirel/Workspace/Camera/WorkspaceCameraTimelineEditing.h"
#include "Mirel/Workspace/Environment/WorkspaceEnvironmentModel.h"
#include "Mirel/Workspace/Labels/WorkspaceLabelsComposition.h"
#include "Mirel/Workspace/Labels/WorkspaceLabelsModel.h"
#include "Mirel/Workspace/Session/WorkspaceDocumentStore.h"
#include "Mirel/Workspace/Session/WorkspaceSession.h"

namespace mirel::app {

// ---- WorkspaceCanvasPlaybackBridge ----

namespace {

// For the playback memory benchmark only: with MIREL_BENCH_PLAYBACK_SECONDS=N the first workspace
// canvas starts playing once its window is the active one and its timeline can play, and the
// process ends N seconds after the playhead first moved (its peak memory is the kernel's count,
// so nothing is torn down). Opening a project hands the activation from window to window, and
// the timeline pauses whenever the application is inactive, so a play undone before the
// playhead moved is asked again; a playback that stops after that, or whose playhead never
// moves, ends the process with status 3 and says why on stderr, so the benchmark never reports
// a run that did not play throughout. Unset, nothing happens.
void startBenchmarkPlaybackIfAsked(QObject* context, canvas::WorkspaceCanvasSession& canvas,
                                   timeline::WorkspaceTimelineModel* timeline) {
    // Static, so one process starts at most one benchmark run, however many canvases it opens.
    static bool started = false;
    const char* seconds = std::getenv("MIREL_BENCH_PLAYBACK_SECONDS");
    // atof gives 0 for text that is not a number, so such a value leaves the benchmark off, as
    // zero and negative values do.
    if (started || seconds == nullptr || std::atof(seconds) <= 0)
        return;
    started = true;
    // Fractions of a second count: "2.5" gives 2500 ms.
    const int playMs = static_cast<int>(std::atof(seconds) * 1000);
    constexpr int kBenchmarkFailure = 3;
    QPointer<timeline::WorkspaceTimelineModel> model(timeline);
    QPointer<canvas::WorkspaceCanvasSession> session(&canvas);
    // A child of the bridge, so the polling stops when the bridge is destroyed.
    auto* attempts = new QTimer(context);
    attempts->setInterval(50);
    // Where the playhead stood when the play now running was asked for; negative while none is.
    auto playedFrom = std::make_shared<double>(-1);
    QObject::connect(
        attempts, &QTimer::timeout, attempts, [model, session, attempts, playMs, playedFrom] {
            if (!model || !session) {
                std::fprintf(stderr, "Mirel: benchmark playback failed: the workspace closed\n");
                std::_Exit(kBenchmarkFailure);
            }
            if (!model->isPlaying()) {
                // A value of zero or more here means a play was asked for and has stopped again
                // before a tick saw the playhead move. Resetting it to -1 lets the code below ask
                // again.
                if (*playedFrom >= 0)
                    std::fprintf(stderr,
                                 "Mirel: benchmark playback paused before it moved, at "
                                 "%.2f s; asking again\n",
                                 model->authoritativeTime());
                *playedFrom = -1;
                const QWidget* view = session->view();
                // Not ready yet is no failure: the tick ends and the next one, 50 ms later, looks
                // again.
                if (view == nullptr || !view->isVisible() || !view->isActiveWindow() ||
                    !model->canPlay())
                    return;
                // Read before play(), so that any movement after the request counts as progress.
                const double from = model->authoritativeTime();
                model->play();
                // play() may not take effect; the start time is kept only if the model reports
                // that it is playing, and otherwise a later tick tries again.
                if (model->isPlaying())
                    *playedFrom = from;
                return;
            }
            // Playing alone is not enough; the playhead has to have passed its start. With a start
            // of 1.20 s, a tick that reads 1.20 waits and one that reads 1.25 goes on.
            if (!(model->authoritativeTime() > *playedFrom))
                return;
            attempts->stop();
            std::fprintf(stderr, "Mirel: benchmark playback started\n");
            // Has no context object, so it fires even if the bridge is gone by then; a destroyed
            // model is reported as stopped, at 0.00 s, with the failure status.
            QTimer::singleShot(playMs, [model] {
                const bool playing = model && model->isPlaying();
                const double time = model ? model->authoritativeTime() : 0.0;
                std::fprintf(stderr, "Mirel: benchmark playback %s at %.2f s\n",
                             playing ? "ended" : "stopped before its end", time);
                // _Exit ends the process at once, without running destructors or atexit handlers.
                std::_Exit(playing ? 0 : kBenchmarkFailure);
            });
        });
    attempts->start();
    // A project that never becomes playable, or whose playhead never moves, ends the run as a
    // failure instead of hanging it.
    QTimer::singleShot(playMs + 60000, [model] {
        // The limit counts from the setup of the run, not from the first play. For 10 s of
        // playback it is 70 s, so playback has to start moving within the first minute for its own
        // end to come first.
        std::fprintf(
            stderr, "Mirel: benchmark playback failed: %s\n",
            model && model->isPlaying() ? "the playhead never moved" : "the timeline never played");
        std::_Exit(kBenchmarkFailure);
    });
}

}  // namespace

WorkspaceCanvasPlaybackBridge::WorkspaceCanvasPlaybackBridge(
    canvas::WorkspaceCanvasSession& canvas, timeline::WorkspaceTimelineComposition& timeline)
    : QObject(&canvas), canvas_(canvas), timeline_(&timeline.model()) {
    // Frames arrive through the sink and published state through the changed signal; the bridge
    // needs both.
    timeline.model().playbackCoordinator().setSink(this);
    connect(timeline_.data(), &timeline::WorkspaceTimelineModel::changed, this,
            &WorkspaceCanvasPlaybackBridge::presentTimeline);
    // Brings the canvas to the timeline's current time, since the signal reports later changes
    // only.
    presentTimeline();
    startBenchmarkPlaybackIfAsked(this, canvas_, timeline_.data());
}

WorkspaceCanvasPlaybackBridge::~WorkspaceCanvasPlaybackBridge() {
    if (!timeline_)
        return;
    // Playback without its canvas stops where it is.
    timeline_->pause();
    // The coordinator has one sink. If another object has been installed since, it must stay, so
    // only this bridge's own registration is removed.
    if (timeline_->playbackCoordinator().sink() == this)
        timeline_->playbackCoordinator().setSink(nullptr);
}

bool WorkspaceCanvasPlaybackBridge::applyPlaybackFrame(const scene::SceneDocument& document,
                                                       double time, bool isPlaying,
                                                       std::optional<double> hostTime) {
    // Asked for on every frame instead of being kept, so a sink that appears or goes while playing
    // is noticed. False tells the coordinator that no frame was applied.
    canvas::WorkspaceScenePlaybackFrameSink* sink = canvas_.playbackFrameSink();
    if (sink == nullptr)
        return false;
    return sink->applyPlaybackFrame(document, time, isPlaying, hostTime);
}

void WorkspaceCanvasPlaybackBridge::presentTimeline() {
    if (!timeline_)
        return;
    // The skimmer, while shown, is what the canvas presents; playback frames come through the
    // sink, so the presented time only follows the playhead's published steps then.
    const double time = timeline_->presentedTime();
    const std::pair<double, bool> presentation{time, timeline_->isPlaying()};
    // Drops changes that affect neither value: (1.5, true) twice reaches the canvas once, while
    // pausing there gives (1.5, false) and is passed on.
    if (presented_ == presentation)
        return;
    // Stored before the canvas is called, so a nested change with the same values ends at the
    // comparison above.
    presented_ = presentation;
    canvas_.setTimelinePresentation(presentation.first, presentation.second);
}

// ---- WorkspaceCanvasCameraBridge ----

WorkspaceCanvasCameraBridge::WorkspaceCanvasCameraBridge(
    canvas::WorkspaceCanvasSession& canvas, workspace::WorkspaceCameraComposition& camera)
    : QObject(&canvas), canvas_(canvas), model_(&camera.model()), camera_(&camera) {
    // The controller gets this bridge as its surface and asks it for the view size, hit tests and
    // redraws. It is also a child of the bridge.
    controller_ = new workspace::WorkspaceCameraCanvasController(
        camera.model(), camera.focusPicking(), *this, this);
    camera.setInteractionSurface(this, this);
    canvas.setCameraInteracting(this);
    // QObject emits destroyed from its own destructor, when the session's derived part is already
    // gone but its children are not. The flag therefore reaches this child in time to keep its
    // destructor from calling the session.
    connect(&canvas, &QObject::destroyed, this, [this] { canvasGoing_ = true; });
}

// The canvas session is the parent: when it goes first it is no longer told anything.
WorkspaceCanvasCameraBridge::~WorkspaceCanvasCameraBridge() {
    if (!canvasGoing_)
        canvas_.setCameraInteracting(nullptr);
}

// Editing needs a current edit target and a timeline that reports the camera as available. Without
// a timeline the target alone decides.
bool WorkspaceCanvasCameraBridge::canEditCamera() const {
    if (!model_ || !model_->currentEditTarget().has_value())
        return false;
    const workspace::WorkspaceCameraTimelineEditing* timeline =
        camera_ ? camera_->timeline() : nullptr;
    return timeline == nullptr || timeline->cameraEditAvailability() ==
                                      workspace::WorkspaceCameraEditAvailability::available;
}

workspace::CanvasInteractionControls* WorkspaceCanvasCameraBridge::controls() const {
    return controls_;
}

// Builds the controls and the focus overlay for an area. The same area appearing again changes
// nothing, so its widgets and connections are not made twice.
void WorkspaceCanvasCameraBridge::canvasAreaDidAppear(canvas::WorkspaceCanvasArea& area) {
    if (!model_ || area_ == &area)
        return;
    area_ = &area;
    controls_ = new workspace::CanvasInteractionControls(*model_, &area);
    area.setControlBar(controls_);
    // The overlay needs both a view and the camera composition; if one is missing, focusOverlay_
    // is not set here, and updateCanvasChrome tests it before use.
    if (canvas::WorkspaceCanvasView* view = area.view(); view != nullptr && camera_) {
        focusOverlay_ =
            new workspace::WorkspaceFocusPickingOverlay(camera_->focusPicking(), *model_, view);
        connect(&camera_->focusPicking(), &workspace::WorkspaceFocusPickingState::changed, this,
                &WorkspaceCanvasCameraBridge::updateCanvasChrome);
    }
    connect(model_.data(), &workspace::WorkspaceCameraModel::changed, this,
            &WorkspaceCanvasCameraBridge::updateCanvasChrome);
    updateCanvasChrome();
}

// Derives the state of the controls, input, overlay and guides afresh from the models on each
// call, so callers need not say what changed.
void WorkspaceCanvasCameraBridge::updateCanvasChrome() {
    if (!area_ || !model_)
        return;
    workspace::WorkspaceCameraTimelineEditing* timeline = camera_ ? camera_->timeline() : nullptr;
    // The timeline may be attached to the camera after this bridge was made, so it is looked for
    // on each refresh. The flag keeps repeated refreshes from adding further observers.
    if (timeline != nullptr && !observesTimeline_) {
        observesTimeline_ = true;
        timeline->observe(this, [this] { updateCanvasChrome(); });
    }
    const auto availability = timeline != nullptr
                                  ? timeline->cameraEditAvailability()
                                  : workspace::WorkspaceCameraEditAvailability::available;
    const bool available = availability == workspace::WorkspaceCameraEditAvailability::available;
    if (controls_) {
        // The second argument is false only for unsupported animation data; for other reasons the
        // camera is unavailable but that flag stays true.
        controls_->setAvailability(
            available,
            availability != workspace::WorkspaceCameraEditAvailability::unsupportedAnimationData,
            workspace::hintKey(availability));
    }
    // While a timeline mutation is pending the canvas takes no input, even if the camera counts as
    // available.
    area_->setAcceptsInput(timeline == nullptr || !timeline->hasPendingTimelineMutation());
    // An orbit running when camera edits stop being possible is abandoned.
    if (!available && model_->interactionKind().has_value())
        controller_->cancel();
    // Stricter than the controls: focus also needs an edit target and no camera save under way.
    if (focusOverlay_)
        focusOverlay_->setCanAdjustFocus(canEditCamera() && !model_->isSavingCamera());
    if (canvas::WorkspaceCanvasView* view = area_->view()) {
        view->setFocusPicking(camera_ && camera_->focusPicking().isPresented(),
                              controller_->showsFocusCursor());
        // The centre guides belong to panning. For any other interaction, or none, 0 is passed,
        // which also clears guides left from an earlier pan.
        const bool panning = model_->interactionKind() == workspace::CanvasInteractionKind::pan;
        view->setCenterGuides(
            panning ? workspace::WorkspaceCanvasCenterAlignment::of(model_->settings()).rawValue
                    : 0);
    }
}

void WorkspaceCanvasCameraBridge::previewOrbit(engine::Vector2 translation,
                                               engine::Vector2 viewportSize) {
    (void)viewportSize;  // the controller reads the same size from the surface
    controller_->controlDragChanged(workspace::CanvasInteractionKind::orbit,
                                    QSizeF(translation.x, translation.y));
}

// Names the same interaction kind as previewOrbit, so the end matches the drag it belongs to.
void WorkspaceCanvasCameraBridge::endOrbit() {
    controller_->controlDragEnded(workspace::CanvasInteractionKind::orbit);
}

void WorkspaceCanvasCameraBridge::cancelInteraction() {
    controller_->cancel();
}

// Converts the click from fractions of the view to view coordinates: (0.5, 0.25) in a view of 800
// by 600 becomes (400, 150). The result says whether the controller handled the click.
bool WorkspaceCanvasCameraBridge::handleFocusClick(engine::Vector2 normalizedPoint,
                                                   std::optional<double> focusDistance,
                                                   bool optionHeld) {
    const QSizeF size = viewSize();
    const QPointF point(normalizedPoint.x * size.width(), normalizedPoint.y * size.height());
    // The canvas has already measured the distance under the click; the hit test answers it.
    clickFocusDistance_ = focusDistance;
    const bool handled = controller_->handleFocusClick(point, optionHeld);
    // The stored distance is valid for this click only. Left in place, it would answer later hit
    // tests at other points.
    clickFocusDistance_.reset();
    return handled;
}

// The event is accepted only if the controller used it; otherwise its accepted state stays as it
// came in.
void WorkspaceCanvasCameraBridge::wheel(QWheelEvent& event) {
    if (canEditCamera() && controller_->wheel(event))
        event.accept();
}

void WorkspaceCanvasCameraBridge::cancelFocusPicking() {
    if (camera_)
        camera_->focusPicking().setPresented(false);
}

void WorkspaceCanvasCameraBridge::canvasDidDisappear() {
    controller_->canvasDidDisappear();
}

// Without a view the result is Qt's invalid size, -1 by -1, and not 0 by 0.
QSizeF WorkspaceCanvasCameraBridge::viewSize() const {
    canvas::WorkspaceCanvasView* view = canvas_.view();
    return view != nullptr ? QSizeF(view->size()) : QSizeF();
}

// Measures the focus distance under a point. During a focus click the canvas's own measurement is
// returned instead, without asking the view again.
std::optional<double> WorkspaceCanvasCameraBridge::hitTest(QPointF viewPoint) const {
    if (clickFocusDistance_)
        return *clickFocusDistance_;
    canvas::WorkspaceCanvasView* view = canvas_.view();
    // A point outside the view is a miss and is not sent to the coordinator.
    if (view == nullptr || !QRectF(QPointF(), QSizeF(view->size())).contains(viewPoint))
        return std::nullopt;
    const std::optional<double> distance = view->coordinator().focusDistance(
        {static_cast<float>(viewPoint.x()), static_cast<float>(viewPoint.y())});
    // Only a finite distance above zero can be focused on; zero, negative, infinite and NaN
    // results count as a miss.
    if (!distance || !std::isfinite(*distance) || *distance <= 0)
        return std::nullopt;
    return distance;
}

// Refreshes the session's inputs before asking the view to draw, so the redraw is requested with
// the new camera state in place. Without a view only the inputs are refreshed.
void WorkspaceCanvasCameraBridge::requestRedraw() {
    canvas_.refreshInputs();
    if (canvas::WorkspaceCanvasView* view = canvas_.view())
        view->setNeedsDisplay();
}

// ---- WorkspaceCanvasLivePreview ----

WorkspaceCanvasLivePreview::WorkspaceCanvasLivePreview(
    canvas::WorkspaceCanvasSession& canvas, workspace::WorkspaceSession& session,
    workspace::WorkspaceCameraComposition* camera,
    workspace::WorkspaceBackgroundComposition* background,
    timeline::WorkspaceTimelineLabelsPositionEditor* labels)
    : QObject(&canvas),
      canvas_(canvas),
      session_(session),
      camera_(camera),
      background_(background),
      labels_(labels) {
    canvas::WorkspaceCanvasSession* target = &canvas;
    // One handler serves all editors: it carries no values, it only makes the canvas refresh its
    // inputs. Its connections use this object as context, so they end with it at the latest when
    // the canvas deletes its children.
    const auto refresh = [target] { target->refreshInputs(); };
    if (camera != nullptr)
        connect(&camera->model(), &workspace::WorkspaceCameraModel::changed, this, refresh);
    if (background != nullptr) {
        connect(&background->background(), &workspace::WorkspaceBackgroundModel::changed, this,
                refresh);
        connect(&background->environment(), &workspace::WorkspaceEnvironmentModel::changed, this,
                refresh);
    }
    if (labels != nullptr)
        connect(labels, &timeline::WorkspaceTimelineLabelsPositionEditor::changed, this, refresh);
    // Typed label text and other label edits show on the canvas as they are made.
    if (auto* labelsEditing = workspace::WorkspaceLabelsComposition::of(session)) {
        labelsModel_ = &labelsEditing->labels();
        connect(labelsModel_.data(), &workspace::WorkspaceLabelsModel::changed, this, refresh);
    }
    // Registered after the sources are set up, so the canvas can query the preview from this call
    // on.
    canvas.setLivePreview(this);
    connect(&canvas, &QObject::destroyed, this, [this] { canvasGoing_ = true; });
}

WorkspaceCanvasLivePreview::~WorkspaceCanvasLivePreview() {
    if (!canvasGoing_)
        canvas_.setLivePreview(nullptr);
}

// Unlike the settings previews below, this answers whenever there is a camera composition, even if
// the camera equals the saved one.
std::optional<canvas::WorkspaceCanvasCameraPresentation> WorkspaceCanvasLivePreview::camera()
    const {
    if (!camera_)
        return std::nullopt;
    const workspace::WorkspaceCameraModel& model = camera_->model();
    // A rotation easing towards its target counts as interacting, as a drag does.
    return canvas::WorkspaceCanvasCameraPresentation{
        model.settings(), model.presentationOrientation(),
        model.interactionKind().has_value() || model.isRotationAnimating()};
}

std::optional<canvas::WorkspaceCanvasSettingsPreview<scene::SceneBackgroundSettings>>
WorkspaceCanvasLivePreview::background() const {
    if (!background_)
        return std::nullopt;
    const workspace::WorkspaceBackgroundModel& model = background_->background();
    scene::SceneBackgroundSettings shown = model.renderSettings();
    try {
        // Nothing is returned when the editor matches the saved document, which leaves the canvas
        // with the document's own background. The settings alone are compared; the media URL is
        // not.
        if (shown ==
            scene::SceneBackgroundProjection::settings(session_.documentStore().document()))
            return std::nullopt;
    } catch (...) {
        // An unreadable saved background: the editor's is the only one there is.
    }
    return canvas::WorkspaceCanvasSettingsPreview<scene::SceneBackgroundSettings>{
        std::move(shown), model.renderMediaURL()};
}

std::optional<canvas::WorkspaceCanvasSettingsPreview<scene::SceneEnvironmentSettings>>
WorkspaceCanvasLivePreview::environment() const {
    // The background composition also holds the environment model, so without it neither preview
    // exists.
    if (!background_)
        return std::nullopt;
    const workspace::WorkspaceEnvironmentModel& model = background_->environment();
    try {
        // The projection may throw on the saved record; control then falls through to the return
        // below and the editor's settings are shown.
        if (model.settings() ==
            scene::SceneEnvironmentProjection::settings(session_.documentStore().document()))
            return std::nullopt;
    } catch (...) {
        // An unreadable saved environment: the editor's is the only one there is.
    }
    return canvas::WorkspaceCanvasSettingsPreview<scene::SceneEnvironmentSettings>{
        model.settings(), model.activeImageURL()};
}

std::optional<scene::SceneDirectionalLabelSettings> WorkspaceCanvasLivePreview::labels() const {
    if (!labelsModel_)
        return std::nullopt;
    const scene::SceneDirectionalLabelSettings& shown = labelsModel_->settings();
    try {
        if (shown ==
            scene::SceneDirectionalLabelProjection::settings(session_.documentStore().document()))
            return std::nullopt;
    } catch (const std::exception&) {
        // An unreadable saved record: the editor's labels are the only ones there are.
    }
    // Returns a copy of the settings, so the caller's value does not change with later label
    // edits.
    return shown;
}

// The position comes from the timeline's position editor, not from the labels model, so it can be
// present while labels() is empty, and the reverse.
std::optional<scene::SceneDirectionalLabelPosition> WorkspaceCanvasLivePreview::labelsPosition()
    const {
    if (!labels_)
        return std::nullopt;
    return labels_->labelsPosition();
}

}  // namespace mirel::app
