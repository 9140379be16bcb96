/*
 * Builds the export side of one workspace session and wires it to the session, the window's view
 * and the desktop panels. The constructor gives the render model callbacks that read the live
 * session, feeds the session's change signals into it and registers with the session as export
 * participant. Changes flow back through the model's changed signal, which this object turns into
 * a session state change when rendering starts or stops. Installing comes first, and attaching a
 * view later adds the visible parts. The remaining calls pass straight on to the model, which
 * holds the export state.
 */
#include "Mirel/Workspace/Export/WorkspaceExportComposition.h"

#include "Mirel/Scene/MediaImport/SceneFileURL.h"
#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceModel.h"
#include "Mirel/Workspace/Devices/WorkspaceDeviceComposition.h"
#include "Mirel/Workspace/Export/QtExportDestinationDialogs.h"
#include "Mirel/Workspace/Export/WorkspaceRenderModel.h"
#include "Mirel/Workspace/Export/WorkspaceRenderPresentation.h"
#include "Mirel/Workspace/Export/WorkspaceRenderToolbarControl.h"
#include "Mirel/Workspace/Session/WorkspaceDocumentStore.h"
#include "Mirel/Workspace/Session/WorkspaceSession.h"
#include "Mirel/Workspace/Views/WorkspaceFailureAlerts.h"
#include "Mirel/Workspace/Views/WorkspaceView.h"

namespace mirel::workspace {

namespace {
// Doubles as the lookup key: the constructor sets it on the object and `of` searches for it, so
// both must use this constant.
constexpr const char* kExportCompositionObjectName = "workspace.export.composition";
}

// Installing is idempotent. A second call for the same session returns the first composition, and
// the dependencies and notifications passed with that call are ignored.
WorkspaceExportComposition& WorkspaceExportComposition::install(
    WorkspaceSession& session, const WorkspaceRenderDependencies& dependencies,
    SystemNotificationScheduling* notifications) {
    if (WorkspaceExportComposition* existing = of(session)) {
        return *existing;
    }
    // The constructor passes the session to QObject as parent, which is what frees this object
    // later.
    return *new WorkspaceExportComposition(session, dependencies, notifications);
}

// Returns null when nothing was installed on the session. The search stops at direct children, so
// an object of the same name deeper in the tree is not found.
WorkspaceExportComposition* WorkspaceExportComposition::of(WorkspaceSession& session) {
    return session.findChild<WorkspaceExportComposition*>(kExportCompositionObjectName,
                                                          Qt::FindDirectChildrenOnly);
}

// The dialogs are created before the model because the model receives their raw pointer. The
// member order also destroys the model first, so it does not outlive the dialogs it points to.
WorkspaceExportComposition::WorkspaceExportComposition(
    WorkspaceSession& session, const WorkspaceRenderDependencies& dependencies,
    SystemNotificationScheduling* notifications)
    : QObject(&session),
      session_(session),
      dialogs_(std::make_unique<QtExportDestinationDialogs>()),
      revealer_(std::make_shared<FileManagerRevealer>()) {
    setObjectName(kExportCompositionObjectName);
    WorkspaceSession* s = &session;
    // Project ID, name and project path are read once, here. The lambdas ask the session again at
    // each call, so revision, document and stability are current. The timeline time is 0.0 until
    // `setCurrentTimelineTime` replaces it.
    WorkspaceRenderModel::WorkspaceAccess access{
        session.projectID(),
        session.summary().name,
        [s] { return s->documentStore().revision(); },
        [s]() -> const scene::SceneDocument& { return s->documentStore().document(); },
        [] { return 0.0; },
        [s] { return s->isWorkspaceStable(); },
        scene::SceneFileURL::path(session.projectURL()),
        &session.mediaCheck(),
        [s](const std::string& instanceID) {
            // The device editing knows the names of the shipped and installed devices.
            if (WorkspaceDeviceComposition* devices = WorkspaceDeviceComposition::of(*s)) {
                for (const auto& device : devices->model().canonicalDevices()) {
                    if (device.id == instanceID) {
                        return devices->model().displayName(device);
                    }
                }
            }
            // An empty name means that the session has no device composition or that no device
            // carries this ID.
            return std::string();
        }};
    model_ = std::make_unique<WorkspaceRenderModel>(dependencies, std::move(access), notifications,
                                                    dialogs_.get());
    WorkspaceRenderModel* model = model_.get();
    // Document edits and editor state changes arrive in the same slot, so the model reacts alike
    // to both.
    connect(&session.documentStore(), &WorkspaceDocumentStore::documentChanged, model,
            &WorkspaceRenderModel::workspaceDidChange);
    connect(&session, &WorkspaceSession::editorStateChanged, model,
            &WorkspaceRenderModel::workspaceDidChange);
    // A running export holds back the project's removal; the removal's preparation cancels it.
    QPointer<WorkspaceExportComposition> guard(this);
    // The session may keep these callbacks longer than this object lives. With the guard cleared,
    // the first answers that nothing renders and the second calls `done` at once, so a waiting
    // removal still continues.
    session.setExportParticipation({[guard] { return guard && guard->model_->isRendering(); },
                                    [guard](std::function<void()> done) {
                                        if (!guard) {
                                            done();
                                            return;
                                        }
                                        guard->cancelExportAndWait(std::move(done));
                                    }});
    // The changed signal covers more than the render state, so only a flip of `isRendering` is
    // passed on. The flag is stored before the session is told, so a nested changed signal sees no
    // difference and does not notify twice.
    connect(model, &WorkspaceRenderModel::changed, this, [this] {
        if (model_->isRendering() != wasRendering_) {
            wasRendering_ = model_->isRendering();
            session_.editorStateDidChange();
        }
    });
}

WorkspaceExportComposition::~WorkspaceExportComposition() = default;

void WorkspaceExportComposition::setCurrentTimelineTime(
    std::function<double()> currentTimelineTime) {
    model_->setCurrentTimelineTime(std::move(currentTimelineTime));
}

// Call this before `attach`, which hands the current raw pointer to the presentation it creates; a
// later replacement does not reach that presentation.
void WorkspaceExportComposition::setRevealer(
    std::shared_ptr<WorkspaceExportFileRevealing> revealer) {
    revealer_ = std::move(revealer);
}

void WorkspaceExportComposition::attach(WorkspaceView& view) {
    dialogs_->setWindow(view.window());
    auto* presentation = new WorkspaceRenderPresentation(*model_, revealer_.get());
    auto* control = new WorkspaceRenderToolbarControl(*model_);
    view.setExport(this, this, presentation, control);
    WorkspaceRenderModel* model = model_.get();
    view.failureAlerts().addSource(modelFailureAlertSource(
        "workspace.export.failureTitle", WorkspaceFailureMessageStyle::detailed, model,
        &WorkspaceRenderModel::clearFailure, &WorkspaceRenderModel::changed));
    // The window the panels belong to may change when the view is reparented into it.
    QPointer<WorkspaceView> viewPointer(&view);
    QPointer<WorkspaceExportComposition> guard(this);
    // The view is the connection's context, so the connection ends with the view.
    connect(model, &WorkspaceRenderModel::changed, &view, [guard, viewPointer] {
        if (guard && viewPointer) {
            guard->dialogs_->setWindow(viewPointer->window());
        }
    });
}

// The wait is bounded by `kCloseWaitBound`, 3000 ms, so closing is not held up indefinitely by an
// export that is slow to stop.
void WorkspaceExportComposition::cancelExportAndWait(std::function<void()> done) {
    model_->cancelExportAndWait(kCloseWaitBound, std::move(done));
}

bool WorkspaceExportComposition::isExportPresented() const {
    return model_->isExportPresented();
}

bool WorkspaceExportComposition::isRendering() const {
    return model_->isRendering();
}

bool WorkspaceExportComposition::isWorkspaceStable() const {
    return model_->isWorkspaceStable();
}

void WorkspaceExportComposition::presentExport() {
    model_->presentExport();
}

void WorkspaceExportComposition::dismissExport() {
    model_->dismissExport();
}

bool WorkspaceExportComposition::requiresOverwriteConfirmation() const {
    return model_->requiresOverwriteConfirmation();
}

void WorkspaceExportComposition::confirmOverwrite() {
    model_->confirmOverwrite();
}

void WorkspaceExportComposition::cancelOverwrite() {
    model_->cancelOverwrite();
}

// The connection lasts until `context` or the model is destroyed; there is no separate way to
// unsubscribe.
void WorkspaceExportComposition::observe(const QObject* context, std::function<void()> onChange) {
    connect(model_.get(), &WorkspaceRenderModel::changed, context, std::move(onChange));
}

}  // namespace mirel::workspace
