/*
 * Joins the camera model to the session, the timeline, the canvas and the window. The constructor
 * builds the model with callbacks into the session, registers it as an editor and sets up the
 * frame clock; attach() later hands the window builders that create the inspector widgets on
 * demand. Control comes back through the model's signals: a change updates the session's editor
 * state and starts or stops the clock, and a cancelled interaction ends focus picking. After a
 * save the model calls a replaceable hook, which by default presents the document's camera again.
 */
#include "Mirel/Workspace/Camera/WorkspaceCameraComposition.h"

#include <QTimer>
#include <chrono>

#include "Mirel/Catalog/Devices/BundledDeviceFramingBounds.h"

#include "Mirel/Repository/Coordinator/WorkspaceMutationCoordinator.h"
#include "Mirel/Scene/Camera/SceneCameraProjection.h"
#include "Mirel/Workspace/Camera/Focus/WorkspaceFocusPickingState.h"
#include "Mirel/Workspace/Camera/Inspector/WorkspaceCameraInspectorContent.h"
#include "Mirel/Workspace/Camera/Inspector/WorkspaceCameraResetButton.h"
#include "Mirel/Workspace/Camera/WorkspaceCameraModel.h"
#include "Mirel/Workspace/Session/WorkspaceDocumentStore.h"
#include "Mirel/Workspace/Session/WorkspaceSession.h"
#include "Mirel/Workspace/Views/Inspector/WorkspaceInspectorSectionRegistry.h"
#include "Mirel/Workspace/Views/WorkspaceView.h"

namespace mirel::workspace {

namespace {
// The key by which of() finds the composition, so the constructor must set this same name.
constexpr const char* kCameraCompositionObjectName = "workspace.camera.composition";
// About 62 ticks a second (1000 / 16 = 62.5).
constexpr int kFrameIntervalMilliseconds = 16;
}  // namespace

// Can be called again for the same session: the second call returns the first composition and
// registers no second model. The new object is parented to the session, which deletes it.
WorkspaceCameraComposition& WorkspaceCameraComposition::install(WorkspaceSession& session) {
    if (WorkspaceCameraComposition* existing = of(session))
        return *existing;
    return *new WorkspaceCameraComposition(session);
}

WorkspaceCameraComposition* WorkspaceCameraComposition::of(WorkspaceSession& session) {
    return session.findChild<WorkspaceCameraComposition*>(kCameraCompositionObjectName,
                                                          Qt::FindDirectChildrenOnly);
}

WorkspaceCameraComposition::WorkspaceCameraComposition(WorkspaceSession& session)
    : QObject(&session), session_(session) {
    setObjectName(kCameraCompositionObjectName);
    WorkspaceSession* s = &session;
    model_ = std::make_unique<WorkspaceCameraModel>(
        WorkspaceCameraModel::Collaborators{
            session.projectID(), session.mutationCoordinator(), session.mutationQueue(),
            [s] {
                // Asked when a save is prepared, not stored here, so a save that waited its turn
                // gets the revision expected by then.
                return s->editors().expectedRevision(WorkspaceEditorKind::camera,
                                                     s->documentStore().revision());
            },
            [this] {
                // Looks the hook up at the time of the call, so a hook replaced later takes effect
                // without rebuilding the model.
                if (canonicalDocumentDidChange_)
                    canonicalDocumentDidChange_();
            }},
        session.documentStore().document());
    model_->setCanonicalDocumentSource(
        [s]() -> const scene::SceneDocument& { return s->documentStore().document(); });
    model_->setFramingBounds(catalog::BundledDeviceFramingBounds::shared());
    focusPicking_ = std::make_unique<WorkspaceFocusPickingState>();
    // An empty hook installs the default one.
    setCanonicalDocumentDidChange({});
    session.editors().add(*model_);

    WorkspaceFocusPickingState* picking = focusPicking_.get();
    // The picking state is the context object, so the connection ends with it and the captured
    // pointer is not used afterwards.
    connect(model_.get(), &WorkspaceCameraModel::liveInteractionCancelled, picking,
            [picking] { picking->setPresented(false); });
    connect(model_.get(), &WorkspaceCameraModel::changed, &session,
            [s] { s->editorStateDidChange(); });

    frameClock_ = new QTimer(this);
    frameClock_->setTimerType(Qt::PreciseTimer);
    frameClock_->setInterval(kFrameIntervalMilliseconds);
    connect(frameClock_, &QTimer::timeout, this, [this] {
        // The model moves first, since this frame may be the one that ends the animation; the
        // check after it then stops the clock.
        model_->frameTimerDidFire(steadyHostTime());
        updateFrameClock();
    });
    // This is what starts the clock: a rotation that begins is noticed at the model's next change
    // signal.
    connect(model_.get(), &WorkspaceCameraModel::changed, this,
            &WorkspaceCameraComposition::updateFrameClock);
}

// The session deletes its children before its own members, so the registry, the queue and the
// coordinator the model uses are still there.
WorkspaceCameraComposition::~WorkspaceCameraComposition() {
    // Must happen in this body: the model is freed right after it, when the members are destroyed,
    // and the registry would be left with a dead editor.
    session_.editors().remove(*model_);
}

double WorkspaceCameraComposition::steadyHostTime() {
    using namespace std::chrono;
    // The steady clock never goes back when the system time is set. Its starting point is
    // arbitrary, so only differences between two values mean anything.
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void WorkspaceCameraComposition::setTimeline(WorkspaceCameraTimelineEditing* timeline,
                                             QObject* owner) {
    timeline_ = WorkspaceWeakTarget<WorkspaceCameraTimelineEditing>(timeline, owner);
}

void WorkspaceCameraComposition::setCanonicalDocumentDidChange(std::function<void()> hook) {
    if (!hook) {
        // The model ignores this call while a drag, an inspector edit or a queued save is open, so
        // a finished save does not overwrite newer edits on screen.
        hook = [this] {
            model_->presentCanonicalCamera(
                scene::SceneCameraProjection::settings(session_.documentStore().document()));
        };
    }
    canonicalDocumentDidChange_ = std::move(hook);
}

void WorkspaceCameraComposition::setInteractionSurface(CameraInteractionSurface* surface,
                                                       QObject* owner) {
    surface_ = WorkspaceWeakTarget<CameraInteractionSurface>(surface, owner);
}

bool WorkspaceCameraComposition::isFrameClockRunning() const {
    return frameClock_->isActive();
}

void WorkspaceCameraComposition::updateFrameClock() {
    const bool animating = model_->isRotationAnimating();
    // Starting a running QTimer restarts its interval, so frequent change signals would keep
    // pushing the next frame back; hence the check for a stopped clock.
    if (animating && !frameClock_->isActive())
        frameClock_->start();
    else if (!animating && frameClock_->isActive())
        frameClock_->stop();
}

void WorkspaceCameraComposition::attach(WorkspaceView& view) {
    // The builders are kept by the view and may run after the composition is gone; they then
    // return null.
    QPointer<WorkspaceCameraComposition> self(this);
    // Passed on as a function, so a canvas set or replaced after the inspector was built is still
    // found. The timeline is instead read once, when each builder runs.
    const auto surface = [self]() -> CameraInteractionSurface* {
        return self ? self->surface_.get() : nullptr;
    };
    WorkspaceInspectorSection section;
    section.makeContent = [self, surface]() -> QWidget* {
        if (!self)
            return nullptr;
        // The inspector host builds the rest over later turns, or at once when it shows.
        return new WorkspaceCameraInspectorContent(*self->model_, *self->focusPicking_,
                                                   self->timeline_.get(), surface, nullptr,
                                                   WorkspaceCameraInspectorContent::Build::inParts);
    };
    section.makeHeaderAccessory = [self]() -> QWidget* {
        if (!self)
            return nullptr;
        return new WorkspaceCameraResetButton(*self->model_, *self->focusPicking_,
                                              self->timeline_.get());
    };
    view.inspectorSections().registerSection(WorkspaceInspectorDestination::camera,
                                             std::move(section));

    // The model emits failureChanged only when the code, message or revision differs from the
    // failure it holds, so an identical failure that was not cleared gives no new signal.
    view.failureAlerts().addSource(modelFailureAlertSource(
        "workspace.camera.saveFailed", WorkspaceFailureMessageStyle::plain, model_.get(),
        &WorkspaceCameraModel::clearFailure, &WorkspaceCameraModel::failureChanged));

    WorkspaceFocusPickingState* picking = focusPicking_.get();
    const auto endPicking = [picking] { picking->setPresented(false); };
    // With the picking state as context, these connections end with it even if the view lives
    // longer.
    connect(&view, &WorkspaceView::exportPresentationBegan, picking, endPicking);
    connect(&view, &WorkspaceView::inspectorHidden, picking, endPicking);
}

}  // namespace mirel::workspace
