/*
 * Runs one project window from its first layout to the end of its close. The content follows the
 * session that the application model gives for the window's identifier: a new session starts a
 * list of build steps that make, equip and finally place a view, and a missing one shows a
 * placeholder. Closing goes the other way over several event-loop turns: the placement is saved,
 * the model is told, the heavy parts of the view are released one by one, and then the dashboard
 * or a project removal may follow. Callbacks that can arrive late hold guarded pointers, and the
 * removal also carries a generation number, so that an outdated answer changes nothing.
 * `closeHandled` is emitted on a later turn than the close event.
 */
#include "Mirel/App/Windows/WorkspaceWindowRoot.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <optional>

#include "Mirel/App/Windows/AlertStyle.h"
#include "Mirel/App/Windows/CompletedExportAutoClose.h"
#include "Mirel/App/Windows/MissingWorkspaceWindowView.h"
#include "Mirel/App/Windows/UnavailableWorkspaceView.h"
#include "Mirel/App/Windows/WindowLifecycleObservation.h"
#include "Mirel/App/Windows/WorkspaceWindowPlacementStore.h"
#include "Mirel/Dashboard/DashboardViewModel.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"
#include "Mirel/Support/PerformanceTrace.h"
#include "Mirel/Support/UUID.h"
#include "Mirel/Timeline/WorkspaceTimelineComposition.h"
#include "Mirel/Widgets/ApplicationLook.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Workspace/Audio/WorkspaceAudioComposition.h"
#include "Mirel/Workspace/Background/WorkspaceBackgroundComposition.h"
#include "Mirel/Workspace/Camera/WorkspaceCameraComposition.h"
#include "Mirel/Workspace/Devices/WorkspaceDeviceComposition.h"
#include "Mirel/Workspace/Export/WorkspaceExportComposition.h"
#include "Mirel/Workspace/Export/WorkspaceRenderModel.h"
#include "Mirel/Workspace/Labels/WorkspaceLabelsComposition.h"
#include "Mirel/Workspace/Session/WorkspaceDocumentStore.h"
#include "Mirel/Workspace/Session/WorkspaceSession.h"
#include "Mirel/Workspace/Views/Inspector/WorkspaceInspectorHost.h"
#include "Mirel/Workspace/Views/WorkspaceEditorStage.h"
#include "Mirel/Workspace/Views/WorkspaceView.h"

namespace mirel::app {

using dashboard::DashboardViewModel;

namespace {

// The workspace's export model as the window's auto-close reads it.
class ExportCompletedSource final : public WorkspaceCompletedExportProviding {
public:
    ExportCompletedSource(workspace::WorkspaceRenderModel& model, QObject* parent)
        : WorkspaceCompletedExportProviding(parent), model_(&model) {
        // The model may signal for changes that leave the completed export as it was, so only a
        // value that differs from the last one is passed on.
        connect(&model, &workspace::WorkspaceRenderModel::changed, this, [this] {
            const auto current = completedExport();
            if (current != last_) {
                last_ = current;
                Q_EMIT completedExportChanged();
            }
        });
        // An export already completed when the source is made becomes the starting value and is
        // not announced as a new one.
        last_ = completedExport();
    }

    // Gives a copy in plain values, with the definition as JSON text, so that it can be kept in
    // `last_` and compared after the model has moved on. Empty when the model is gone or has no
    // completed export.
    std::optional<CompletedExport> completedExport() const override {
        if (!model_ || !model_->completedExport()) {
            return std::nullopt;
        }
        const auto& completed = *model_->completedExport();
        return CompletedExport{completed.outputURL.string(), completed.byteCount,
                               completed.itemCount,
                               scene::LosslessJSONValueCodec::encode(completed.definition.toJSON()),
                               completed.durationSeconds};
    }

private:
    QPointer<workspace::WorkspaceRenderModel> model_;
    std::optional<CompletedExport> last_;
};

}  // namespace

// Sizes the window before its first show, then builds the content. The frame margins come from
// another shown main window here, since this one is not visible yet; with no such window they are
// zero, and `showEvent` corrects the fit later.
WorkspaceWindowRoot::WorkspaceWindowRoot(std::optional<WorkspaceWindowID> windowID,
                                         Environment environment, QWidget* parent)
    : QMainWindow(parent), windowID_(std::move(windowID)), environment_(std::move(environment)) {
    setObjectName(QStringLiteral("project-workspace"));
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    // The size the last window closed with (or the default), fitted to the screen this window
    // opens on: a size saved on a larger display would open a window the screen cannot show.
    const QSize available = screen() != nullptr ? screen()->availableGeometry().size() : QSize();
    const auto placement = environment_.placement != nullptr
                               ? environment_.placement->load()
                               : std::optional<WorkspaceWindowPlacement>();
    const QSize wanted = placement && placement->normalSize.isValid()
                             ? placement->normalSize
                             : QSize(kDefaultWidth, kDefaultHeight);
    // The frame the window system adds goes inside the available area too.
    resize(WorkspaceWindowPlacementStore::fitted(
        wanted, available, minimumSize(), WorkspaceWindowPlacementStore::frameMargins(*this)));
    if (placement) {
        if (placement->isMaximized) {
            // Set on a hidden window, the state takes effect when the window is shown.
            setWindowState(windowState() | Qt::WindowMaximized);
        }
    }
    widgets::applyWindowAppearance(*this, widgets::Appearance::dark);

    // Without an identifier there is no session to follow, so neither the observation nor the
    // connections below are made. `closeEvent` allows for the missing observation.
    if (!windowID_) {
        setCentralWidget(new MissingWorkspaceWindowView(this));
        updateTitle();
        return;
    }

    QPointer<WorkspaceWindowRoot> guard(this);
    // The three callbacks tell the application model that the window appeared, that it is about to
    // close, and that it has closed. The last one first releases the view in parts and only then
    // calls `workspaceDidClose`, which reports the disappearance.
    observation_ = new WindowLifecycleObservation(
        *this,
        [this](WindowIdentity window, std::function<void()> done) {
            environment_.appModel.workspaceWindowDidAppear(windowID_->projectID, window);
            done();
        },
        [this](WindowIdentity window) { environment_.appModel.workspaceWindowWillClose(window); },
        [guard](WindowIdentity window, std::function<void()> done) {
            // On the next turn, once the window system has taken the window away.
            QTimer::singleShot(0, guard, [guard, window, done = std::move(done)]() mutable {
                if (guard) {
                    guard->releaseViewParts([guard, window, done = std::move(done)]() mutable {
                        if (guard) {
                            guard->workspaceDidClose(window, std::move(done));
                        }
                    });
                }
            });
        });

    AppSessionModel& app = environment_.appModel;
    DashboardViewModel& dashboard = environment_.dashboardModel;
    // The signal carries no session, so it is compared with the shown one; a change that concerns
    // another window rebuilds nothing here.
    connect(&app, &AppSessionModel::workspaceSessionsChanged, this, [this] {
        if (session() != shownSession_.data()) {
            rebuildContent();
        }
    });
    connect(&app, &AppSessionModel::notificationPresentationsChanged, this,
            &WorkspaceWindowRoot::updateViewInputs);
    connect(&dashboard, &DashboardViewModel::pendingWorkspaceRequestChanged, this,
            &WorkspaceWindowRoot::updateViewInputs);
    connect(&dashboard, &DashboardViewModel::projectActionStateChanged, this,
            &WorkspaceWindowRoot::updateViewInputs);
    widgets::Localization::shared().track(this, [this] { updateTitle(); });
    rebuildContent();
}

WorkspaceWindowRoot::~WorkspaceWindowRoot() = default;

// Asks the model on each call rather than keeping the answer, so the result can turn null or
// change between two turns. `shownSession_` is what the content was built for.
workspace::WorkspaceSession* WorkspaceWindowRoot::session() const {
    if (!windowID_) {
        return nullptr;
    }
    return environment_.appModel.workspaceSession(*windowID_);
}

// The cast holds because `view_` is set to a `WorkspaceView` by the last build step and otherwise
// cleared. While a first view is still being built this gives null, and so does
// `commandResponder`.
workspace::WorkspaceView* WorkspaceWindowRoot::workspaceView() const {
    return static_cast<workspace::WorkspaceView*>(view_.data());
}

workspace::WorkspaceHistoryCommandResponder* WorkspaceWindowRoot::commandResponder() const {
    workspace::WorkspaceView* view = workspaceView();
    return view != nullptr ? &view->commandResponder() : nullptr;
}

// ---- Content ----

void WorkspaceWindowRoot::rebuildContent() {
    // Steps left from an earlier build refer to the earlier session, so they go before a new list
    // is made.
    dropUnfinishedView();
    workspace::WorkspaceSession* current = session();
    shownSession_ = current;
    if (current == nullptr) {
        const support::PerformanceTraceSpan traced("workspace.view.build");
        // The view of a session that ended leaves the window before it is deleted (in a later
        // turn): outside a window, its thousands of widgets are deleted without the window's
        // repaint bookkeeping walking each one's children again.
        if (QWidget* previous = takeCentralWidget()) {
            previous->hide();
            previous->deleteLater();
        }
        setCentralWidget(new UnavailableWorkspaceView(
            [this] {
                // The dashboard is asked for before this window starts to close.
                showDashboard();
                close();
            },
            this));
        view_ = nullptr;
        updateTitle();
        Q_EMIT contentChanged();
        return;
    }
    updateTitle();
    viewParts_ = viewBuildParts(*current);
    nextViewPart_ = 0;
    // The steps run here in one go, unless the environment spreads them out and the window is
    // still hidden. In that case `buildNextViewPart` takes them one at a time, and `setVisible`
    // runs whatever is left.
    if (!environment_.buildsViewInParts || isVisible()) {
        finishViewBuild();
    }
}

std::vector<std::function<void()>> WorkspaceWindowRoot::viewBuildParts(
    workspace::WorkspaceSession& current) {
    // Each part runs only while the session is the shown one and (after the first) the view the
    // first made still exists: `buildNextViewPart` checks both.
    std::vector<std::function<void()>> parts;
    // The list holds twelve steps, and their order matters: the first makes the view, the next
    // seven attach the editors and the export, three run the environment's hooks, and the last
    // puts the view into the window. Until then the view is reachable only through
    // `unfinishedView_`.
    parts.emplace_back([this, &current] {
        const support::PerformanceTraceSpan traced("workspace.view.make");
        auto* view = new workspace::WorkspaceView(current, this);
        unfinishedView_ = view;
        view->failureAlerts().setReturnToDashboard([this] {
            showDashboard();
            close();
        });
        if (!isVisible()) {
            // The window is being put together: its inspector page is built on a later turn
            // than the rest of the view (see `buildDeferredContent`), or as the window shows.
            view->editorStage().inspectorHost().setDefersContent(true);
        }
    });
    // Each editor attached to the view on a part of its own.
    const auto attaching = [this, &current](auto of) {
        // `of` looks up the composition when the step runs, and a session without that composition
        // skips it. `unfinishedView_` is also read only then, because no view exists yet while the
        // list is being made.
        return [this, &current, of] {
            const support::PerformanceTraceSpan traced("workspace.view.attach");
            if (auto* composition = of(current)) {
                composition->attach(*unfinishedView_);
            }
        };
    };
    parts.push_back(attaching([](workspace::WorkspaceSession& s) {
        return workspace::WorkspaceCameraComposition::of(s);
    }));
    parts.push_back(attaching([](workspace::WorkspaceSession& s) {
        return timeline::WorkspaceTimelineComposition::of(s);
    }));
    parts.push_back(attaching([](workspace::WorkspaceSession& s) {
        return workspace::WorkspaceBackgroundComposition::of(s);
    }));
    parts.push_back(attaching([](workspace::WorkspaceSession& s) {
        return workspace::WorkspaceAudioComposition::of(s);
    }));
    parts.push_back(attaching([](workspace::WorkspaceSession& s) {
        return workspace::WorkspaceLabelsComposition::of(s);
    }));
    parts.push_back(attaching([](workspace::WorkspaceSession& s) {
        return workspace::WorkspaceDeviceComposition::of(s);
    }));
    parts.emplace_back([this, &current] {
        const support::PerformanceTraceSpan traced("workspace.view.attach");
        workspace::WorkspaceView* view = unfinishedView_;
        if (auto* exporting = workspace::WorkspaceExportComposition::of(current)) {
            exporting->attach(*view);
            // The source is a child of the view and goes with it, so the auto-close never watches
            // the export of a view that was replaced for long.
            setCompletedExportSource(new ExportCompletedSource(exporting->model(), view));
        } else {
            setCompletedExportSource(nullptr);
        }
        view->setOnToggleDashboard([this] { toggleDashboard(); });
        view->setOnRequestProjectRemoval([this] { requestProjectRemoval(); });
        // A session exists only for a window with an identifier, so reading it is valid here. The
        // callback below takes a copy of the project identifier and the model, and does not need
        // the window.
        const std::string projectID = windowID_->projectID;
        AppSessionModel* app = &environment_.appModel;
        view->setOnConsumeSystemNotificationPresentation([app, projectID](const std::string& id) {
            app->consumeWorkspaceNotificationPresentation(id, projectID);
        });
        // With the view as context, the connection ends when the view is deleted; a rebuilt view
        // makes its own.
        connect(&current, &workspace::WorkspaceSession::editorStateChanged, view,
                [this] { updateViewInputs(); });
    });
    parts.emplace_back([this, &current] {
        const support::PerformanceTraceSpan traced("workspace.view.prepare");
        // The three hooks are optional. They run in the order prepare, prepare panels, attach
        // panels, on a view that has its editors but is not yet in the window.
        if (environment_.prepareView) {
            environment_.prepareView(*unfinishedView_, current);
        }
    });
    parts.emplace_back([this, &current] {
        const support::PerformanceTraceSpan traced("workspace.view.panels.prepare");
        if (environment_.preparePanels) {
            environment_.preparePanels(*unfinishedView_, current);
        }
    });
    parts.emplace_back([this, &current] {
        const support::PerformanceTraceSpan traced("workspace.view.panels");
        if (environment_.attachPanels) {
            environment_.attachPanels(*unfinishedView_, current);
        }
    });
    parts.emplace_back([this] {
        const support::PerformanceTraceSpan traced("workspace.view.place");
        workspace::WorkspaceView* view = unfinishedView_;
        // Cleared before the view is placed: from here on it belongs to the window, and
        // `dropUnfinishedView` must not delete it.
        unfinishedView_ = nullptr;
        setCentralWidget(view);
        // `updateViewInputs` does nothing without `view_`, so it has to follow this line. It also
        // brings in whatever changed while the view was being built.
        view_ = view;
        updateViewInputs();
        updateTitle();
        Q_EMIT contentChanged();
    });
    return parts;
}

void WorkspaceWindowRoot::buildNextViewPart() {
    if (viewPartsLeft() == 0) {
        return;
    }
    // A window that closes, or whose session ended or changed, builds nothing more of this view
    // (a changed session rebuilds the view from its start).
    const bool isCurrent = !isClosing_ && shownSession_ && session() == shownSession_.data() &&
                           (nextViewPart_ == 0 || unfinishedView_);
    // Dropping the view also empties the list, so `finishViewBuild` ends here instead of asking
    // for the next step again.
    if (!isCurrent) {
        dropUnfinishedView();
        return;
    }
    const support::PerformanceTraceSpan traced("workspace.view.build");
    // The step is moved out, and a used-up list is cleared, before it runs. The last step emits
    // `contentChanged`, and a listener that causes a rebuild may then replace `viewParts_` without
    // destroying the function that is still running.
    const std::function<void()> part = std::move(viewParts_[nextViewPart_++]);
    if (viewPartsLeft() == 0) {
        viewParts_.clear();
        nextViewPart_ = 0;
    }
    part();
}

void WorkspaceWindowRoot::finishViewBuild() {
    // Ends in every case: each call either uses up one step or drops them all.
    while (viewPartsLeft() > 0) {
        buildNextViewPart();
    }
}

// Forgets the remaining steps and, if a view was begun, hides it and leaves its deletion to a
// later turn. Harmless when nothing is being built. A view already placed is not touched.
void WorkspaceWindowRoot::dropUnfinishedView() {
    viewParts_.clear();
    nextViewPart_ = 0;
    if (workspace::WorkspaceView* view = unfinishedView_) {
        unfinishedView_ = nullptr;
        view->hide();
        view->deleteLater();
    }
}

// show() and its variants come through here, so the view is complete before the first paint. The
// window still counts as hidden during these steps, so a view made now defers its inspector page
// too.
void WorkspaceWindowRoot::setVisible(bool visible) {
    if (visible) {
        // Nothing of the view is left to build once the window shows.
        finishViewBuild();
    }
    QMainWindow::setVisible(visible);
}

// Pushes the state the view cannot work out for itself: whether removal is allowed, whether it is
// under way, and the notification to present. It recomputes all three, so any of the signals
// connected to it may call it at any time.
void WorkspaceWindowRoot::updateViewInputs() {
    workspace::WorkspaceView* view = workspaceView();
    if (view == nullptr || !windowID_) {
        return;
    }
    view->setCanRemoveProject(canRemoveProject());
    view->setRemovingProject(removal_.isPreparing);
    view->setSystemNotificationPresentation(
        environment_.appModel.workspaceNotificationPresentation(*windowID_));
}

void WorkspaceWindowRoot::updateTitle() {
    // The application's name stands in when there is no session. The constructor also registers
    // this method for language changes, since that name is localized.
    workspace::WorkspaceSession* current = session();
    setWindowTitle(current != nullptr ? QString::fromStdString(current->summary().name)
                                      : widgets::localized("app.name"));
}

void WorkspaceWindowRoot::setCompletedExportSource(WorkspaceCompletedExportProviding* source) {
    // The old auto-close is deleted at once, so it can no longer close the window for an export of
    // the previous source. With a null source none takes its place.
    delete autoClose_.data();
    if (source != nullptr) {
        autoClose_ = new CompletedExportAutoClose(
            *source, [this] { close(); }, this);
    }
}

// ---- Dashboard ----

void WorkspaceWindowRoot::toggleDashboard() {
    AppSessionModel& app = environment_.appModel;
    if (app.isDashboardPresented()) {
        app.hideDashboardWindow();
        return;
    }
    showDashboard();
    // The list is reloaded only when the dashboard comes up, not when it is hidden.
    environment_.dashboardModel.reload();
}

void WorkspaceWindowRoot::showDashboard() {
    AppSessionModel& app = environment_.appModel;
    // True means a dashboard window was shown and nothing more is needed. Otherwise the model is
    // marked as presenting one before the environment's hook opens it.
    if (app.showDashboardWindow()) {
        return;
    }
    app.setDashboardPresented(true);
    if (environment_.openDashboardWindow) {
        environment_.openDashboardWindow();
    }
}

// ---- Removal ----

bool WorkspaceWindowRoot::canRemoveProject() const {
    workspace::WorkspaceSession* current = session();
    const DashboardViewModel& dashboard = environment_.dashboardModel;
    // The session must allow the request, and the dashboard must have neither a workspace request
    // pending nor a project action running. `isPreparing` keeps a second removal from starting
    // while the first still prepares.
    return current != nullptr && current->canRequestProjectRemoval() &&
           !dashboard.pendingWorkspaceRequest().has_value() &&
           !dashboard.projectActionState().isRunning() && !removal_.isPreparing;
}

void WorkspaceWindowRoot::requestProjectRemoval() {
    // `confirmation_` keeps a second request from opening another alert over the first.
    if (!canRemoveProject() || confirmation_) {
        return;
    }
    // Any text field ends its editing first.
    if (QWidget* focus = QApplication::focusWidget(); focus != nullptr && focus->window() == this) {
        focus->clearFocus();
    }
    auto* alert = new QMessageBox(this);
    alert->setObjectName(QStringLiteral("workspace.project.remove"));
    // Blocks only this window; other project windows stay usable while the question is open.
    alert->setWindowModality(Qt::WindowModal);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowTitle(widgets::localized("workspace.project.removeTitle"));
    alert->setText(widgets::localized("workspace.project.removeTitle"));
    alert->setInformativeText(widgets::localized("workspace.project.removeMessage"));
    prepareAlert(*alert, AlertKind::destructive);
    QPushButton* cancel = alert->addButton(widgets::localized("workspace.project.removeCancel"),
                                           QMessageBox::RejectRole);
    QPushButton* confirm = alert->addButton(widgets::localized("workspace.project.removeConfirm"),
                                            QMessageBox::DestructiveRole);
    confirm->setObjectName(QStringLiteral("workspace.project.removeConfirm"));
    cancel->setObjectName(QStringLiteral("workspace.project.removeCancel"));
    // Return and Escape both lead to cancel, so removing the project takes a deliberate choice of
    // the other button.
    alert->setDefaultButton(cancel);
    alert->setEscapeButton(cancel);
    connect(alert, &QMessageBox::buttonClicked, this, [this, confirm](QAbstractButton* button) {
        if (button == confirm) {
            prepareAndCloseProject();
        }
    });
    connect(alert, &QDialog::finished, this, [this] { removal_.isConfirmationPresented = false; });
    // Kept so that `closeEvent` can close the alert together with the window.
    confirmation_ = alert;
    removal_.isConfirmationPresented = true;
    openAlert(*alert);
}

void WorkspaceWindowRoot::prepareAndCloseProject() {
    workspace::WorkspaceSession* current = session();
    // Asked again, because the session or the dashboard may have changed while the alert was open.
    if (current == nullptr || !canRemoveProject()) {
        return;
    }
    removal_.isPreparing = true;
    // The number ties the answer to this attempt. If it is 5 here and the window is closed by
    // hand, `cancelPreparation` makes it 6, and the callback that still carries 5 returns without
    // touching anything.
    const std::uint64_t generation = ++removal_.preparationGeneration;
    updateViewInputs();
    QPointer<WorkspaceWindowRoot> guard(this);
    QPointer<workspace::WorkspaceSession> preparing(current);
    current->prepareForProjectRemoval([guard, preparing, generation] {
        if (!guard || !preparing || guard->removal_.preparationGeneration != generation) {
            return;  // cancelled meanwhile: change nothing
        }
        WorkspaceWindowRoot& root = *guard;
        // The session has the last word once it is prepared. The request is built only now, so it
        // names the revision the document has after the preparation, not the one it had when the
        // user confirmed.
        if (preparing->canRemoveProject()) {
            const scene::SceneDocument& document = preparing->documentStore().document();
            root.removal_.pendingRequest =
                scene::MoveProjectToTrashRequest{document.projectID, document.revision,
                                                 "request_" + support::makeLowercaseUUIDString()};
            // The request is stored before this call: `closeEvent` sees it and does not cancel,
            // and `workspaceDidClose` takes it up once the window is gone.
            root.close();
            return;
        }
        // The session refused, so the window stays open and removal can be asked for again.
        root.removal_.isPreparing = false;
        root.updateViewInputs();
    });
}

// Does not stop the session's work; it only makes the callback of that work outdated.
void WorkspaceWindowRoot::cancelPreparation() {
    ++removal_.preparationGeneration;
}

// ---- Placement ----

void WorkspaceWindowRoot::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Once the window system has framed it, the whole frame fits the screen's available area.
    QTimer::singleShot(0, this, [this] { WorkspaceWindowPlacementStore::fitFrameToScreen(*this); });
}

void WorkspaceWindowRoot::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // The event also comes on entering one of these states, so the test lets only the return to a
    // normal window through.
    if (event->type() == QEvent::WindowStateChange &&
        !(windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen))) {
        // Restored from maximized or minimized: its normal size may be larger than the screen.
        QTimer::singleShot(0, this,
                           [this] { WorkspaceWindowPlacementStore::fitFrameToScreen(*this); });
    }
}

// ---- Closing ----

void WorkspaceWindowRoot::closeEvent(QCloseEvent* event) {
    const support::PerformanceTraceSpan traced("workspace.window.close");
    event->accept();
    // Further close events are accepted but do nothing more, so the placement is saved and the
    // close reported once. The flag also stops `buildNextViewPart` from continuing a view nobody
    // will see.
    if (isClosing_) {
        return;
    }
    isClosing_ = true;
    // A hidden, full-screen or minimized window has no size worth reopening with, so the placement
    // saved earlier stays. For a maximized one the normal geometry is stored, which is the size it
    // would be restored to.
    if (environment_.placement != nullptr && isVisible() && !isFullScreen() && !isMinimized()) {
        environment_.placement->save(WorkspaceWindowPlacement{
            isMaximized() ? normalGeometry().size() : size(), isMaximized()});
    }
    if (!removal_.pendingRequest) {
        // Closed by hand: a removal still preparing must not go ahead once its preparation
        // ends while the window finishes closing.
        cancelPreparation();
    }
    if (confirmation_) {
        confirmation_->close();
    }
    Q_EMIT windowWillClose();
    if (observation_ != nullptr) {
        // A window closed before its first show still holds its project's session: it opens
        // and closes as a shown one does, so the session ends and the project is given back.
        if (session() != nullptr) {
            observation_->windowDidOpen();
        }
        observation_->windowWillClose();
    }
    // For an opened window `closeHandled` comes from `workspaceDidClose` instead. Here it waits
    // for the next turn, so that listeners are not called inside the close event.
    if (observation_ == nullptr || !observation_->hasOpened()) {
        // Never reported as open (no project, or never shown): nothing to report at close.
        QTimer::singleShot(0, this, [this] { Q_EMIT closeHandled(); });
    }
}

// Releases one part per turn and calls `then` when nothing is left. With two built inspector
// pages, five calls release a page, a page, the canvas, the timeline and the conversation, and the
// sixth runs `then`.
void WorkspaceWindowRoot::releaseViewParts(std::function<void()> then) {
    // The view's inspector pages, its canvas, its timeline and its conversation column would
    // otherwise go with the rest of the view on one turn, near the one that paints the dashboard
    // after the close. Each built page goes on a turn of its own, then each of the others.
    workspace::WorkspaceView* view = workspaceView();
    // A placeholder, or a view that was never placed, has nothing to release.
    if (view == nullptr) {
        then();
        return;
    }
    bool released = false;
    {
        const support::PerformanceTraceSpan traced("workspace.view.release");
        // The || matters: while an inspector page was released, the second call is skipped, so a
        // turn never drops a page and another part together.
        released = view->editorStage().inspectorHost().releaseNextBuiltContent() ||
                   releaseNextViewPart(*view);
    }
    if (released) {
        QTimer::singleShot(0, this, [this, then = std::move(then)]() mutable {
            releaseViewParts(std::move(then));
        });
        return;
    }
    then();
}

// The counter lives in the window and only goes up, so each part is released once however the
// turns fall. False tells `releaseViewParts` that all three are gone.
bool WorkspaceWindowRoot::releaseNextViewPart(workspace::WorkspaceView& view) {
    // Through the view's own slots, which delete what they held; the compositions that made
    // these parts hold them by guarded pointers.
    switch (releasedViewParts_++) {
        case 0:
            view.editorStage().setCanvas(nullptr);
            return true;
        case 1:
            view.editorStage().setTimeline(nullptr);
            return true;
        case 2:
            view.setConversation(nullptr, nullptr, nullptr, nullptr);
            return true;
        default:
            return false;
    }
}

void WorkspaceWindowRoot::workspaceDidClose(WindowIdentity window, std::function<void()> done) {
    // Spans the session's end and the hide of the workspace view; the view is deleted later.
    const support::PerformanceTraceSpan traced("workspace.window.closed");
    // From here on a preparation that ends late finds its number outdated.
    cancelPreparation();
    std::optional<scene::MoveProjectToTrashRequest> request = std::move(removal_.pendingRequest);
    // Moving out of an optional leaves it engaged with a moved-from value, so it has to be reset
    // to read as empty.
    removal_.pendingRequest.reset();
    QPointer<WorkspaceWindowRoot> guard(this);
    environment_.appModel.workspaceWindowDidDisappear(
        window, [guard, request, done = std::move(done)](bool wasLastWindow) mutable {
            // Even with the window gone, whoever waits for the close must hear that it is done.
            if (!guard) {
                done();
                return;
            }
            // Let the window system finish closing the window first.
            QTimer::singleShot(0, guard, [guard, request, wasLastWindow, done = std::move(done)] {
                WorkspaceWindowRoot& root = *guard;
                // When the application is ending, no dashboard is opened and a pending removal is
                // not sent, but `done` and `closeHandled` still follow.
                const bool terminating =
                    root.environment_.isTerminating && root.environment_.isTerminating();
                if (!terminating) {
                    // The removal starts only after the model has been told that the window
                    // disappeared. It shows the dashboard whether or not other project windows are
                    // open; without a removal, the dashboard appears only after the last window.
                    if (request) {
                        root.showDashboard();
                        root.environment_.dashboardModel.removeProject(*request);
                    } else if (wasLastWindow &&
                               !root.environment_.appModel.hasVisibleWorkspaceWindows()) {
                        root.showDashboard();
                        root.environment_.dashboardModel.reload();
                    }
                }
                done();
                // Comes last, and nothing of the window is used after it, so a listener may let
                // the window go.
                Q_EMIT root.closeHandled();
            });
        });
}

}  // namespace mirel::app
