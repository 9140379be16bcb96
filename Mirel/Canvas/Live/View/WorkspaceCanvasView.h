#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Mirel/Canvas/Live/Scene/WorkspaceCanvasRenderTarget.h"
#include "Mirel/Canvas/Live/Scene/WorkspaceDeviceSceneCoordinator.h"
#include "Mirel/Canvas/Live/View/WorkspaceCanvasEditing.h"
#include "Mirel/Canvas/Live/View/WorkspaceCanvasInputTracker.h"
#include "Mirel/Scene/Background/SceneBackgroundSettings.h"

class QMimeData;
class QPainter;
class QShortcut;
class QTimer;

namespace mirel::workspace {
class CanvasInteractionControls;
}

namespace mirel::engine {
struct FrameSnapshot;
}

namespace mirel::canvas {

class WorkspaceCanvasFrameWorker;

// The fitted canvas card inside the space the canvas area is given: a margin of 1.2 % of the
// smaller side (8 to 12 points), the document's aspect (a height below 2 counts as 1).
struct WorkspaceCanvasLayout {
    double margin = 0;
    double cardWidth = 0;
    double cardHeight = 0;
    double centerX = 0;
    double centerY = 0;
    static WorkspaceCanvasLayout fit(double width, double height, std::int64_t canvasWidth,
                                     std::int64_t canvasHeight);
};

// The frame of the canvas card: the card is clipped to a rounded rectangle with continuous
// corners of radius 12 (what lies outside is painted in the colour behind the card) and gets an
// inner border of the same shape, 0.5 wide in white at 8 % opacity, drawn inside the edge.
struct WorkspaceCanvasCardFrame {
    static constexpr double kCornerRadius = 12;
    static constexpr double kBorderWidth = 0.5;
    static constexpr double kBorderOpacity = 0.08;
    // Paints the clip and the border over a card of `size` whose top-left is at the origin.
    static void paint(QPainter& painter, QSizeF size, const QColor& outside);
};

// What the canvas paints around the engine's picture (premultiplied, already in the target):
// beneath it, where the background lets it through, the checkerboard for a transparent or
// see-through background being shown; over it, the card frame. Keeps the checkerboard it last drew
// while the card's size stays. Paints into images only, so it runs on any one thread at a time
// (the canvas's render thread).
class WorkspaceCanvasFrameOverlays {
public:
    void paint(QPainter& painter, QSizeF size, const scene::SceneBackgroundSettings& shown,
               const QColor& outside);

private:
    QImage grid_;
};

// Whether the canvas keeps its previous picture while a paused screen video seeks to the time
// shown: from the moment the screens begin to await their frames, for at most the limit; once it
// has passed, every frame is drawn until the screens have caught up, so a long seek (a scrub over
// a 4K video) delays the canvas once instead of holding back each frame in turn.
class WorkspaceCanvasScreenHold {
public:
    static constexpr std::int64_t kLimitMs = 1000;
    // Whether a frame asked for at `nowMs` (any steady clock) waits, the screens `awaiting`.
    bool holds(bool awaiting, std::int64_t nowMs);

private:
    std::optional<std::int64_t> since_;
};

// The live 3D canvas: the engine draws the coordinator's scene on demand (continuously only while
// the coordinator asks for it: playback, camera or gizmo drags, a running video). Each frame is
// a snapshot of the scene taken on the window thread and drawn on a render thread of its own
// (WorkspaceCanvasFrameWorker), so the window never waits for the graphics driver; the view
// paints the newest finished picture, which the render thread gave the checkerboard beneath and
// the card's rounded frame over it. One frame is in
// flight at a time: edits meanwhile only mark the canvas dirty, and the next snapshot is taken
// when the picture arrives, so a burst of edits coalesces and the last one is always drawn. It
// routes the pointer to the gizmo, to device selection, to the camera (orbit drags, wheel, focus
// picks) and takes one dropped image or video file for the device screen under the pointer.
// Window thread only (the worker posts its pictures back to it).
class WorkspaceCanvasView final : public QWidget, public WorkspaceCanvasRenderTarget {
    Q_OBJECT
public:
    WorkspaceCanvasView(std::unique_ptr<WorkspaceDeviceSceneCoordinator> coordinator,
                        QWidget* parent = nullptr);
    ~WorkspaceCanvasView() override;

    // Whether the engine can draw here (a headless OpenGL 3.3 renderer); asked once per process.
    // Without one the canvas shows why instead of a view that cannot draw.
    static bool isRenderingAvailable();

    WorkspaceDeviceSceneCoordinator& coordinator() { return *coordinator_; }
    void setDeviceEditing(WorkspaceCanvasDeviceEditing* editing) { editing_ = editing; }
    void setCameraInteracting(WorkspaceCanvasCameraInteracting* camera) { camera_ = camera; }
    // Builds the scene's inputs from the workspace; called again by `refreshInputs`.
    void setInputsProvider(std::function<WorkspaceDeviceSceneInputs()> provider);
    // The workspace changed: the coordinator applies the new inputs.
    void refreshInputs();
    // Click-to-focus: while `presented` Escape anywhere in the window ends it (or first cancels
    // a drag in progress); while `focusCursor` too, the cursor is a crosshair and drags leave
    // the gizmo alone.
    void setFocusPicking(bool presented, bool focusCursor);
    bool isFocusPickingPresented() const { return focusPickingPresented_; }
    // While false the canvas takes no pointer input (the timeline saves an edit); a drag in
    // progress is cancelled.
    void setAcceptsInput(bool accepts);
    bool acceptsInput() const { return acceptsInput_; }
    // A device drag in progress: whether one is open, its end as if let go (saving its last
    // previewed transform) and its end unsaved.
    bool hasOpenDeviceTransform() const { return input_.hasCapturedDeviceTransform(); }
    void commitOpenDeviceTransform();
    void cancelOpenDeviceTransform();
    // The person's own change of the project (an undo, a redo, a history step) landed: an open
    // device drag counts it as seen and goes on from the device as it left it. Call once the
    // canvas has the changed document (after refreshInputs).
    void seeOwnChangeInOpenDeviceTransform();
    // The centre lines drawn over the picture while the camera is panned: 1 the vertical line
    // (horizontally centred), 2 the horizontal one, both or neither.
    void setCenterGuides(int alignment);
    int centerGuides() const { return centerGuides_; }

    // The background the preview layer beneath the picture is drawn for: the one the scene shows
    // (an editor's unsaved background while present, else the saved one).
    const scene::SceneBackgroundSettings& backgroundLayer() const { return backgroundLayer_; }

    WorkspaceCanvasInputTracker& inputTracker() { return input_; }
    // Pictures finished and shown so far.
    int framesDrawn() const { return framesDrawn_; }
    // Whether a frame is being drawn on the render thread.
    bool isDrawing() const { return frameInFlight_; }
    // Whether a frame is being drawn or will start by itself (asked for this turn, or waiting for
    // its slot of the frame rate); when false, only a new request draws again.
    bool hasFrameComing() const;
    // The canvas as it is shown, at device pixels: the newest picture with what is painted around
    // it (checkerboard, card frame; centre guides with `withGuides`). Null before the first one.
    QImage grabPicture(bool withGuides = true) const;
    // Whether the picture backgrounds have been readied while the canvas was still.
    bool picturesPrepared() const { return picturesPrepared_; }
    // Set when the graphics context could not draw the engine's frames.
    const QString& renderFailure() const { return renderFailure_; }

    // WorkspaceCanvasRenderTarget
    engine::Vector2 viewportSize() const override;
    bool rendersContinuously() const override { return continuous_; }
    void setRendersContinuously(bool continuous) override;
    engine::Multisampling multisampling() const override { return multisampling_; }
    void setMultisampling(engine::Multisampling multisampling) override;
    bool needsDisplay() const override { return needsDisplay_; }
    void setNeedsDisplay() override;
    void setSceneTime(double seconds) override { sceneTime_ = seconds; }
    void prepare(std::function<void()> completion) override;

Q_SIGNALS:
    // A frame was drawn and its picture is shown, or it failed (tests and benchmarks wait for it).
    void frameDrawn();
    // The quick reduced-quality picture of the opened scene is shown; the full frame follows.
    void reducedFrameDrawn();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool event(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void installInputCallbacks();
    void handleClick(engine::Vector2 normalized, engine::Vector2 point, bool optionHeld);
    // Selects the device (none: clears the selection as a click on the background does).
    void applySelection(const std::optional<std::string>& instanceID);
    void updateCursor();
    void paintCenterGuides(QPainter& painter) const;
    void runPreparations(std::vector<std::function<void()>> pending);
    void preparePictureBackground();
    bool canDraw() const;
    // Takes the next snapshot and hands it to the worker, unless a frame is in flight or nothing
    // changed; `scheduleFrame` does it on the next turn, once for every request made in this one.
    void scheduleFrame();
    void startFrame();
    // Shows `picture`, letting the one it replaces go on the render thread.
    void showPicture(QImage picture);
    void pictureArrived(QImage picture, const QString& failure,
                        const std::shared_ptr<const engine::FrameSnapshot>& snapshot);
    std::optional<std::filesystem::path> droppedMediaFile(const QMimeData* data) const;

    std::unique_ptr<WorkspaceDeviceSceneCoordinator> coordinator_;
    std::unique_ptr<WorkspaceCanvasFrameWorker> worker_;
    // The newest finished picture, with the checkerboard and card frame painted around it.
    QImage picture_;
    WorkspaceCanvasDeviceEditing* editing_ = nullptr;
    WorkspaceCanvasCameraInteracting* camera_ = nullptr;
    std::function<WorkspaceDeviceSceneInputs()> provider_;
    // Painted over each picture on the render thread, one frame at a time.
    std::shared_ptr<WorkspaceCanvasFrameOverlays> overlays_ =
        std::make_shared<WorkspaceCanvasFrameOverlays>();
    scene::SceneBackgroundSettings backgroundLayer_ =
        scene::SceneBackgroundSettings::workspaceDefault();
    WorkspaceCanvasInputTracker input_;
    // Completions waiting for the next frame to be taken, and those waiting for the one in flight.
    std::vector<std::function<void()>> preparations_;
    std::vector<std::function<void()>> inFlightPreparations_;
    // Fires once the canvas has drawn nothing for a moment, to ready picture backgrounds.
    QTimer* pictureBackgroundTimer_ = nullptr;
    // The frame in flight was taken from the settled scene.
    bool inFlightShowsSettledScene_ = false;
    // The first full frame of the settled scene has arrived and is marked in the trace once
    // painted.
    bool refinedFrameAwaitsPaint_ = false;
    // Frames while the opened scene loads are drawn without multisampling; the first one showing
    // it complete (the preview) at half the pixels each way too, and at once drawn again in
    // full: the preview is shown but counts as no drawn frame.
    bool settledFrameStarted_ = false;
    bool inFlightIsPreview_ = false;
    bool pictureIsReduced_ = false;
    // Holds back the next frame until a frame interval has passed since the last one began.
    QTimer* frameTimer_ = nullptr;
    QElapsedTimer frameClock_;
    // Keeps the picture for a screen video that seeks, timed by `holdClock_`.
    WorkspaceCanvasScreenHold screenHold_;
    QElapsedTimer holdClock_;
    bool picturesPrepared_ = false;
    bool preparingPicture_ = false;
    bool hasMadeView_ = false;
    bool continuous_ = false;
    bool needsDisplay_ = false;
    bool frameScheduled_ = false;
    bool frameInFlight_ = false;
    bool acceptsInput_ = true;
    // A click that came while a device change was being saved: the device under it, or none
    // for the background; applied when the save is over.
    std::optional<std::optional<std::string>> queuedSelection_;
    bool focusPickingPresented_ = false;
    QShortcut* focusEscape_ = nullptr;
    int centerGuides_ = 0;
    engine::Multisampling multisampling_ = engine::Multisampling::x4;
    double sceneTime_ = 0;
    int framesDrawn_ = 0;
    QString renderFailure_;
    std::shared_ptr<WorkspaceCanvasView*> self_;
};

// The canvas column of a workspace window (the stage leaves the inspector's room beside it): the
// workspace colour with the canvas card fitted to the document's aspect, letterboxed, so the card
// frames exactly what an export renders; the view inside it and the camera's control bar floated
// 12 points above the column's bottom edge.
class WorkspaceCanvasArea final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kControlBarInset = 12;

    explicit WorkspaceCanvasArea(WorkspaceCanvasView* view, QWidget* parent = nullptr);
    // An area whose card shows `placeholder` (why the canvas cannot draw here) in place of a view.
    explicit WorkspaceCanvasArea(QWidget* placeholder, QWidget* parent = nullptr);
    void setCanvasSize(std::int64_t width, std::int64_t height);
    // The view, or null when the area shows a placeholder.
    WorkspaceCanvasView* view() const { return view_; }
    // The camera's control bar; the area places it and tells it the card's size.
    void setControlBar(workspace::CanvasInteractionControls* controls);
    workspace::CanvasInteractionControls* controlBar() const;
    // While false nothing in the column takes the pointer (the timeline has edits pending).
    void setAcceptsInput(bool accepts);
    // The card in the area's coordinates.
    QRect cardGeometry() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void layoutView();
    WorkspaceCanvasView* view_ = nullptr;
    QWidget* content_;
    QPointer<workspace::CanvasInteractionControls> controls_;
    std::int64_t canvasWidth_ = 1600;
    std::int64_t canvasHeight_ = 900;
};

}  // namespace mirel::canvas
