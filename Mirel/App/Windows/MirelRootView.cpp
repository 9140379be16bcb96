/*
 * Turns changes in the session, dashboard and account models into opened projects, imports, alerts
 * and status text. Model signals call small methods that read the current state afresh and return
 * when there is nothing to do, so a repeated or late signal does no harm. Requests stay in the
 * dashboard model until they can be acted on; two flags record that a request waits for sign-in,
 * and the closing of the sheet either resumes or drops it. The opening triggers are queued, while
 * alerts and status follow their signals directly. start() covers whatever was already pending
 * before the view was first shown.
 */
#include "Mirel/App/Windows/MirelRootView.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "Mirel/App/Session/AppSessionModel.h"
#include "Mirel/App/Windows/AlertStyle.h"
#include "Mirel/Dashboard/DashboardViewModel.h"
#include "Mirel/Dashboard/Views/DashboardProjectErrorPresentation.h"
#include "Mirel/Dashboard/Views/DashboardView.h"
#include "Mirel/Notifications/Views/DashboardOverlayComponents.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Typography.h"

namespace mirel::app {

namespace {

using dashboard::DashboardViewModel;

}  // namespace

// The dashboard's colours in the window's appearance.
struct MirelRootView::Colors {
    QColor background;
    QColor textPrimary;
    QColor textSecondary;
    QColor hover;
    QColor selected;
    QColor focus;

    // The values are matched to the fields by position, and all six fields have the same type: two
    // swapped entries would still compile and only show as wrong colours.
    static Colors of(widgets::Appearance appearance) {
        using widgets::Palette;
        if (appearance == widgets::Appearance::dark) {
            return {Palette::workspace(),
                    Palette::textPrimary(appearance),
                    Palette::textSecondary(appearance),
                    Palette::panel(),
                    Palette::elevatedPanel(),
                    Palette::workspaceAccent()};
        }
        return {Palette::dashboardBackground(),    Palette::dashboardTextPrimary(),
                Palette::dashboardTextSecondary(), Palette::dashboardHover(),
                Palette::dashboardSelected(),      Palette::dashboardBlue()};
    }
};

namespace {

// The alert of a failed project operation: the title in the interface language over the
// message its code stands for, never the failure's own English sentences.
void describeFailure(QMessageBox& alert, const QString& title,
                     const scene::ProjectOperationFailure& failure) {
    alert.setWindowTitle(title);
    alert.setText(title);
    alert.setInformativeText(
        widgets::localized(dashboard::DashboardProjectErrorPresentation::description(failure)));
}

}  // namespace

MirelRootView::MirelRootView(Environment environment, QWidget* parent)
    : QWidget(parent), environment_(std::move(environment)) {
    setObjectName(QStringLiteral("app.root"));
    // The dashboard window's content is named as the dashboard it holds.
    widgets::Localization::shared().track(
        this, [this] { setAccessibleName(widgets::localized("dashboard.accessibilityLabel")); });
    setAutoFillBackground(true);
    // Allocated before setAppearance() runs at the end of the constructor, because that method
    // assigns through this pointer.
    colors_ = std::make_unique<Colors>(Colors::of(widgets::Appearance::light));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    dashboardView_ = new dashboard::DashboardView(
        dashboard::DashboardView::Environment{environment_.dashboardModel,
                                              environment_.accountModel,
                                              environment_.thumbnailLoader,
                                              environment_.settings,
                                              {},
                                              environment_.openNotifications},
        this);
    layout->addWidget(dashboardView_, 1);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("app.dashboard.status"));
    status_->setFont(widgets::DashboardTypography::font(12));
    status_->setContentsMargins(12, 4, 12, 6);
    status_->setVisible(false);
    layout->addWidget(status_);
    // The opening capsule floats over the dashboard, bottom centre, outside the layout.
    openingStatus_ = new notifications::DashboardOpeningProjectStatus(this);
    openingStatus_->hide();

    AppSessionModel& app = environment_.appModel;
    DashboardViewModel& dashboard = environment_.dashboardModel;
    DashboardAccountGate& account = environment_.accountModel;

    // The triggers, in the order the dashboard declares them. Each runs on the next turn of the
    // event loop, once the change that fired it (and whatever else that step changes) is done, so
    // it acts on the state as it then is.
    connect(
        &dashboard, &DashboardViewModel::pendingWorkspaceRequestChanged, this,
        [this] {
            // The workspace request goes first: while it is pending, openPendingProjectPackage()
            // returns at once. When the first call has taken the request, the second can go on,
            // unless a workspace is being opened by then.
            openPendingWorkspace();
            openPendingProjectPackage();
        },
        Qt::QueuedConnection);
    connect(
        &dashboard, &DashboardViewModel::pendingProjectPackageURLsChanged, this,
        [this] {
            const auto& queue = environment_.dashboardModel.pendingProjectPackageURLs();
            std::optional<std::filesystem::path> first;
            if (!queue.empty()) {
                first = queue.front();
            }
            // Only a new front counts. With a queue of [a] growing to [a, b] the front is still a,
            // so nothing runs; once a is taken, b is the new front and is tried. An emptied queue
            // is recorded as no front, so the same path queued again later counts as a change.
            if (first == lastFirstPackage_) {
                return;
            }
            lastFirstPackage_ = first;
            openPendingProjectPackage();
        },
        Qt::QueuedConnection);
    // This is what moves the queue along after an import: the front may be unchanged, but the
    // action state that held it back is idle again.
    connect(
        &dashboard, &DashboardViewModel::projectActionStateChanged, this,
        [this] { openPendingProjectPackage(); }, Qt::QueuedConnection);
    connect(
        &app, &AppSessionModel::openingChanged, this, [this] { openPendingProjectPackage(); },
        Qt::QueuedConnection);
    // The sheet is read when the queued call runs, not when the signal fires. If another sheet has
    // replaced the closed one in between, the waiting requests go on waiting.
    connect(
        &account, &DashboardAccountGate::presentedSheetChanged, this,
        [this] { finishPendingAuthenticationIfNeeded(environment_.accountModel.presentedSheet()); },
        Qt::QueuedConnection);

    // Not queued, unlike the connection to the same signal above: the alert and the status line
    // are brought up to date before the next package is considered.
    connect(&dashboard, &DashboardViewModel::projectActionStateChanged, this, [this] {
        presentActionFailureIfNeeded();
        updateStatus();
    });
    connect(&app, &AppSessionModel::openingChanged, this, &MirelRootView::updateStatus);
    connect(&app, &AppSessionModel::openFailureChanged, this,
            &MirelRootView::presentOpenFailureIfNeeded);
    connect(&account, &DashboardAccountGate::sessionEndedByServiceChanged, this,
            &MirelRootView::presentSessionEndedIfNeeded);
    setAppearance(widgets::Appearance::light);
    // Registered after the status label and the capsule exist, since retranslate() reaches both
    // through updateStatus().
    widgets::Localization::shared().track(this, [this] { retranslate(); });
}

// Defined here, where Colors is complete: the header only declares it, and the unique_ptr needs
// the full type to delete it.
MirelRootView::~MirelRootView() = default;

void MirelRootView::setAppearance(widgets::Appearance appearance) {
    *colors_ = Colors::of(appearance);
    QPalette surface = palette();
    surface.setColor(QPalette::Window, colors_->background);
    surface.setColor(QPalette::Base, colors_->background);
    surface.setColor(QPalette::WindowText, colors_->textPrimary);
    setPalette(surface);
    // Copied after the surface colours are set, so the status line differs from the rest only in
    // its text colour.
    QPalette secondary = surface;
    secondary.setColor(QPalette::WindowText, colors_->textSecondary);
    status_->setPalette(secondary);
}

QMessageBox* MirelRootView::openFailureAlert() const {
    return openFailureAlert_.data();
}

QMessageBox* MirelRootView::projectActionFailureAlert() const {
    return actionFailureAlert_.data();
}

QMessageBox* MirelRootView::sessionEndedAlert() const {
    return sessionEndedAlert_.data();
}

// A show event comes each time the view is shown again; start() lets only the first one through.
void MirelRootView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    start();
}

void MirelRootView::start() {
    if (hasStarted_) {
        return;
    }
    // Set before the calls below, as presentSessionEndedIfNeeded() shows nothing until this flag
    // is true.
    hasStarted_ = true;
    const auto& queue = environment_.dashboardModel.pendingProjectPackageURLs();
    if (!queue.empty()) {
        // Records the front that is tried right below, so that a queued change signal still on its
        // way with the same front does not try it a second time.
        lastFirstPackage_ = queue.front();
    }
    openPendingWorkspace();
    openPendingProjectPackage();
    openPendingProjectPackage();
    presentOpenFailureIfNeeded();
    presentActionFailureIfNeeded();
    presentSessionEndedIfNeeded();
    environment_.dashboardModel.reload();
}

// ---- Opening ----

void MirelRootView::openPendingWorkspace() {
    DashboardViewModel& dashboard = environment_.dashboardModel;
    if (!dashboard.pendingWorkspaceRequest()) {
        return;
    }
    DashboardAccountGate& account = environment_.accountModel;
    if (!account.allowsProjectActions()) {
        // The request is left in the model, not taken, and the flag marks it as waiting.
        // finishPendingAuthenticationIfNeeded() later opens or drops it, once no sheet is
        // presented.
        pendingWorkspaceNeedsAuthentication_ = true;
        account.setPresentationAfterLogin(DashboardAccountPresentation::projectAction);
        account.setPresentedSheet(DashboardAccountPresentation::login);
        return;
    }
    // Reached when sign-in has succeeded but its sheet is still up. Another trigger may arrive in
    // that interval; opening now would put a workspace window up while the sheet is still showing.
    if (pendingWorkspaceNeedsAuthentication_) {
        return;  // waits for the sign-in sheet to close
    }
    const std::optional<scene::OpenLibraryProjectRequest> request =
        dashboard.consumePendingWorkspaceRequest();
    if (!request) {
        return;
    }
    // The callbacks may run after this view is gone. They therefore hold the models and a copy of
    // the window opener instead of the view, and use the guard to find out whether the view still
    // exists. Both models must outlive the opening.
    QPointer<MirelRootView> guard(this);
    AppSessionModel* app = &environment_.appModel;
    DashboardViewModel* dashboardModel = &dashboard;
    const auto openWindow = environment_.openWorkspaceWindow;
    environment_.appModel.open(
        *request,
        [app, openWindow](const WorkspaceWindowID& windowID) {
            // The workspace window is requested before the dashboard is hidden; the reverse order
            // would take the dashboard away with nothing yet asked to replace it.
            openWindow(windowID);
            app->hideDashboardWindow();
        },
        [app, dashboardModel, guard](const std::string& projectID, std::function<void()> done) {
            app->discardWorkspaceNotificationPresentation(projectID);
            // Both paths pass the completion on: without the view it is called here, otherwise
            // reload() receives it. Dropping it on either path would leave the caller waiting.
            if (!guard) {
                done();
                return;
            }
            dashboardModel->removeUnavailableProject(projectID);
            dashboardModel->reload(std::move(done));
        });
}

void MirelRootView::openPendingProjectPackage() {
    DashboardViewModel& dashboard = environment_.dashboardModel;
    // A package goes only when nothing else is under way. A failed action is not idle either, so
    // it holds the queue: with a and b queued and the import of a failing, b waits until the
    // alert's dismissal sets the state back to idle.
    if (dashboard.pendingProjectPackageURLs().empty() || dashboard.pendingWorkspaceRequest() ||
        dashboard.projectActionState().kind != DashboardViewModel::ProjectActionState::Kind::idle ||
        environment_.appModel.isOpeningWorkspace()) {
        return;
    }
    DashboardAccountGate& account = environment_.accountModel;
    if (!account.allowsProjectActions()) {
        pendingProjectPackageNeedsAuthentication_ = true;
        account.setPresentationAfterLogin(DashboardAccountPresentation::projectAction);
        account.setPresentedSheet(DashboardAccountPresentation::login);
        return;
    }
    // As with the workspace request, a package that asked for sign-in waits for the sheet to
    // close, even if project actions are allowed by now.
    if (pendingProjectPackageNeedsAuthentication_) {
        return;
    }
    if (const auto package = dashboard.consumeNextProjectPackageOpenRequest()) {
        dashboard.importProject(*package, true);
    }
}

void MirelRootView::finishPendingAuthenticationIfNeeded(
    std::optional<DashboardAccountPresentation> sheet) {
    // A sheet is still presented, perhaps a different one from the login sheet, so the outcome of
    // the sign-in is not settled yet.
    if (sheet.has_value()) {
        return;
    }
    if (!pendingWorkspaceNeedsAuthentication_ && !pendingProjectPackageNeedsAuthentication_) {
        return;
    }
    // The flags are copied and then cleared before anything is opened, because both opening
    // methods return early while their own flag is set. Calling them first would leave the request
    // stuck.
    const bool workspaceWaited = pendingWorkspaceNeedsAuthentication_;
    const bool packageWaited = pendingProjectPackageNeedsAuthentication_;
    pendingWorkspaceNeedsAuthentication_ = false;
    pendingProjectPackageNeedsAuthentication_ = false;
    DashboardViewModel& dashboard = environment_.dashboardModel;
    if (environment_.accountModel.allowsProjectActions()) {
        if (workspaceWaited) {
            openPendingWorkspace();
        }
        if (packageWaited) {
            openPendingProjectPackage();
        }
        return;
    }
    // The sheet closed without access being granted. The waiting requests are dropped, since one
    // left in the model would bring the sign-in sheet up again at the next trigger.
    if (workspaceWaited) {
        if (const auto request = dashboard.consumePendingWorkspaceRequest()) {
            environment_.appModel.discardWorkspaceNotificationPresentation(request->projectID);
        }
    }
    if (packageWaited) {
        dashboard.discardProjectPackageOpenRequests();
    }
}

// ---- Alerts ----

void MirelRootView::presentOpenFailureIfNeeded() {
    const std::optional<scene::ProjectOperationFailure>& failure =
        environment_.appModel.openFailure();
    if (!failure) {
        if (openFailureAlert_) {
            openFailureAlert_->close();
        }
        return;
    }
    // A later failure reuses the alert that is still there: it is created and connected once,
    // while its text is set anew on each call.
    if (!openFailureAlert_) {
        auto* alert = new QMessageBox(window());
        alert->setObjectName(QStringLiteral("workspace.openFailed"));
        alert->setWindowModality(Qt::WindowModal);
        alert->setAttribute(Qt::WA_DeleteOnClose);
        alert->addButton(widgets::localized("dashboard.dismiss"), QMessageBox::RejectRole);
        // The session model is the connection's context, so dismissal still clears the failure if
        // this view has been destroyed, and the handler cannot outlive the model it uses.
        AppSessionModel* app = &environment_.appModel;
        // Any dismissal of the alert clears the failure and its request together.
        connect(alert, &QDialog::finished, app, [app] {
            app->setOpenFailure(std::nullopt);
            app->setFailedOpenRequest(std::nullopt);
        });
        openFailureAlert_ = alert;
    }
    describeFailure(*openFailureAlert_, widgets::localized("workspace.openFailed"), *failure);
    prepareAlert(*openFailureAlert_, AlertKind::warning);
    showWindowForAlert();
    openAlert(*openFailureAlert_);
}

void MirelRootView::presentActionFailureIfNeeded() {
    const DashboardViewModel::ProjectActionState& state =
        environment_.dashboardModel.projectActionState();
    // A failed state that carries no failure details counts as nothing to show, as the text below
    // needs them.
    if (state.kind != DashboardViewModel::ProjectActionState::Kind::failed || !state.failure) {
        if (actionFailureAlert_) {
            actionFailureAlert_->close();
        }
        return;
    }
    if (!actionFailureAlert_) {
        auto* alert = new QMessageBox(window());
        alert->setObjectName(QStringLiteral("app.dashboard.actionFailed"));
        alert->setWindowModality(Qt::WindowModal);
        alert->setAttribute(Qt::WA_DeleteOnClose);
        alert->addButton(widgets::localized("dashboard.dismiss"), QMessageBox::RejectRole);
        DashboardViewModel* dashboard = &environment_.dashboardModel;
        connect(alert, &QDialog::finished, this, [this, dashboard] {
            // While a workspace request waits to be taken the failure stays, and its alert comes
            // back once this one has gone.
            if (dashboard->pendingWorkspaceRequest()) {
                // Without this the queued call would find the closing alert and fill it again
                // instead of building a new one.
                actionFailureAlert_.clear();  // this one deletes itself on closing
                QMetaObject::invokeMethod(
                    this, [this] { presentActionFailureIfNeeded(); }, Qt::QueuedConnection);
                return;
            }
            // Checked again because the alert is also closed by code when the state moves on. If a
            // new import has started, the state is running here, and setting it to idle would wipe
            // out that import's state.
            if (dashboard->projectActionState().kind ==
                DashboardViewModel::ProjectActionState::Kind::failed) {
                dashboard->setProjectActionState(DashboardViewModel::ProjectActionState::idle());
            }
        });
        actionFailureAlert_ = alert;
    }
    // Creation is the fallback title; only an import and a removal replace it.
    const char* titleKey = "app.dashboard.createFailed";
    if (state.action == DashboardViewModel::ProjectAction::importCopy) {
        titleKey = "app.dashboard.importFailed";
    } else if (state.action == DashboardViewModel::ProjectAction::moveToTrash) {
        titleKey = "app.dashboard.removeFailed";
    }
    describeFailure(*actionFailureAlert_, widgets::localized(titleKey), *state.failure);
    prepareAlert(*actionFailureAlert_, AlertKind::warning);
    showWindowForAlert();
    openAlert(*actionFailureAlert_);
}

// The service refused the session it had accepted and the run signed out: said once, in words,
// when it happens (the sidebar alone would only show "Not signed in").
void MirelRootView::presentSessionEndedIfNeeded() {
    DashboardAccountGate& account = environment_.accountModel;
    if (!account.sessionEndedByService() || !hasStarted_) {
        // Two cases meet here. If the session has not ended, an alert still up is outdated and
        // closes; if it has ended before start(), nothing is shown yet and start() asks again.
        if (sessionEndedAlert_ && !account.sessionEndedByService()) {
            sessionEndedAlert_->close();
        }
        return;
    }
    if (!sessionEndedAlert_) {
        auto* alert = new QMessageBox(window());
        alert->setObjectName(QStringLiteral("app.account.sessionEnded"));
        alert->setWindowModality(Qt::WindowModal);
        alert->setAttribute(Qt::WA_DeleteOnClose);
        alert->addButton(widgets::localized("dashboard.dismiss"), QMessageBox::RejectRole);
        connect(alert, &QDialog::finished, &account,
                [&account] { account.acknowledgeSessionEnded(); });
        sessionEndedAlert_ = alert;
    }
    sessionEndedAlert_->setText(widgets::localized("app.account.sessionEnded"));
    sessionEndedAlert_->setInformativeText(widgets::localized("app.account.sessionEndedDetail"));
    prepareAlert(*sessionEndedAlert_, AlertKind::information);
    showWindowForAlert();
    openAlert(*sessionEndedAlert_);
}

// An alert over a hidden or minimized dashboard would not be on screen (its window system keeps
// a dialog with its window): the dashboard comes forward first.
void MirelRootView::showWindowForAlert() {
    // For a view without a parent, window() is the view itself; it is then not in a dashboard
    // window, and none is brought forward.
    const QWidget* dashboard = window();
    if (dashboard != nullptr && dashboard != this &&
        (!dashboard->isVisible() || dashboard->isMinimized())) {
        environment_.appModel.showDashboardWindow();
    }
}

void MirelRootView::updateStatus() {
    const DashboardViewModel::ProjectActionState& state =
        environment_.dashboardModel.projectActionState();
    // Stays empty unless an action is running, which hides the label and gives its row back to the
    // dashboard. A failure leaves it empty too, as the alert reports it.
    QString text;
    if (state.isRunning()) {
        switch (state.action) {
            case DashboardViewModel::ProjectAction::importCopy:
                text = widgets::localized("app.dashboard.importing");
                break;
            case DashboardViewModel::ProjectAction::moveToTrash:
                text = widgets::localized("app.dashboard.removing");
                break;
            case DashboardViewModel::ProjectAction::create:
                text = widgets::localized("dashboard.creating");
                break;
        }
    }
    status_->setText(text);
    status_->setVisible(!text.isEmpty());
    // Placed before it is shown, so the capsule does not appear at an outdated position; its size
    // hint is read again on each call.
    placeOpeningStatus();
    openingStatus_->setShown(environment_.appModel.isOpeningWorkspace());
    dashboardView_->setOpeningProject(environment_.appModel.isOpeningWorkspace());
}

void MirelRootView::placeOpeningStatus() {
    // The capsule's bottom edge sits 24 above the window's; its widget also holds the shadow.
    const QSize size = openingStatus_->sizeHint();
    // The margin is taken off because the widget reaches below the visible capsule by that much.
    // With a margin of 10, say, the widget would end 14 above the bottom edge and the capsule 10
    // higher, at 24.
    const int bottomGap = 24 - notifications::DashboardOpeningProjectStatus::kShadowMargin;
    openingStatus_->setGeometry((width() - size.width()) / 2, height() - bottomGap - size.height(),
                                size.width(), size.height());
}

void MirelRootView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The capsule is outside the layout, so nothing else would move it when the view changes size.
    placeOpeningStatus();
}

void MirelRootView::retranslate() {
    updateStatus();
    // The title is set only when the view sits inside another window, the same test
    // showWindowForAlert() makes.
    if (window() != nullptr && window() != this) {
        window()->setWindowTitle(widgets::localized("dashboard.title"));
    }
}

}  // namespace mirel::app
