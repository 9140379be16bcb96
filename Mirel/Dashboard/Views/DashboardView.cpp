/*
 * Lays out the dashboard and joins its sidebar, header and page to the view model, the device
 * catalog and the account. Project actions pass one gate: they run at once if the account allows
 * them, or wait in pendingAction_ behind the login sheet. A chosen resource is installed first and
 * then recorded as a pending creation in the models; that recorded state, not the click, brings up
 * the creation sheet, whose Create button passes the gate again. The busy state is worked out
 * afresh from the models and disables the sidebar and the page.
 */
#include "Mirel/Dashboard/Views/DashboardView.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <set>
#include <utility>

#include "Mirel/Dashboard/DashboardRequestID.h"
#include "Mirel/Dashboard/DashboardViewModel.h"
#include "Mirel/Dashboard/Devices/DashboardDeviceCatalogModel.h"
#include "Mirel/Dashboard/Views/DashboardAccountPresenting.h"
#include "Mirel/Dashboard/Views/DashboardHeaderActions.h"
#include "Mirel/Dashboard/Views/DashboardPageView.h"
#include "Mirel/Dashboard/Views/DashboardProjectCreationOverlay.h"
#include "Mirel/Dashboard/Views/DashboardProjectFilePanel.h"
#include "Mirel/Dashboard/Views/DashboardSettingsPresenting.h"
#include "Mirel/Dashboard/Views/DashboardSidebar.h"
#include "Mirel/Dashboard/Views/DashboardStates.h"
#include "Mirel/Support/FailurePresentation.h"
#include "Mirel/Support/PerformanceTrace.h"
#include "Mirel/Widgets/Icons.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Typography.h"

namespace mirel::dashboard {

namespace {

using widgets::localized;
using widgets::Palette;
using Action = PendingDashboardProjectAction;
using Failure = scene::ProjectOperationFailure;

// The tabs an outside request may name; handleDashboardRequest() replaces any other name, the
// empty one included, with "preferences".
const std::set<std::string> kSettingsTabs{"overview",  "profile",    "preferences",
                                          "shortcuts", "localFiles", "notifications"};

// The failure shown when installing a resource failed; none for a cancellation.
std::optional<Failure> installationFailure(const std::exception_ptr& failure) {
    static const Failure unverified(Failure::Code::resourceAccessDenied,
                                    "Mirel could not verify resource access.", true, true,
                                    std::nullopt, "Try again later.");
    return support::presentedFailure(failure, unverified);
}

}  // namespace

DashboardView::DashboardView(Environment environment, QWidget* parent)
    : QWidget(parent), environment_(std::move(environment)) {
    setObjectName(QStringLiteral("dashboard.root"));
    setAutoFillBackground(true);
    QPalette surface = palette();
    surface.setColor(QPalette::Window, Palette::dashboardBackground());
    surface.setColor(QPalette::Base, Palette::dashboardBackground());
    surface.setColor(QPalette::WindowText, Palette::dashboardTextPrimary());
    setPalette(surface);
    // Filled in when the environment brings no chooser, so the import action can call it without a
    // test.
    if (!environment_.chooseProjectFile) {
        environment_.chooseProjectFile =
            [](QWidget* owner, std::function<void(std::optional<std::filesystem::path>)> done) {
                DashboardProjectFilePanel::chooseProject(*owner, std::move(done));
            };
    }

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    {
        // The braces destroy the span as soon as the sidebar exists, so it covers that
        // construction and none of the layout work after it.
        const support::PerformanceTraceSpan traced("app.dashboard.sidebar");
        sidebar_ = new DashboardSidebar(environment_.account, this);
    }
    row->addWidget(sidebar_);
    auto* detail = new QWidget(this);
    detail_ = detail;
    auto* column = new QVBoxLayout(detail);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QHBoxLayout();
    header->setContentsMargins(40, 20, 40, 4);
    header->setSpacing(10);
    header->addStretch(1);
    search_ = new DashboardFloatingSearch(detail);
    // The handler uses page_ without a test, and page_ is created further down, so nothing between
    // here and there may change the query.
    connect(search_, &DashboardFloatingSearch::queryChanged, this, [this](const QString& text) {
        searchQuery_ = text;
        page_->setSearchQuery(text);
    });
    header->addWidget(search_);
    bell_ = new DashboardNotificationButton(detail);
    connect(bell_, &DashboardNotificationButton::clicked, this,
            &DashboardView::openNotificationCenter);
    header->addWidget(bell_);
    importButton_ = new QPushButton(detail);
    importButton_->setObjectName(QStringLiteral("dashboard.header.import"));
    importButton_->setIcon(widgets::Icons::icon("folder", Palette::dashboardTextPrimary()));
    importButton_->setFixedHeight(36);
    // A page header action: the dashboard's bordered button, beside New Project.
    applyBorderedButtonStyle(*importButton_);
    connect(importButton_, &QPushButton::clicked, this,
            [this] { requestAuthenticatedProjectAction({Action::ImportProject{}}); });
    header->addWidget(importButton_);
    newProjectButton_ = new QPushButton(detail);
    newProjectButton_->setObjectName(QStringLiteral("dashboard.header.newProject"));
    newProjectButton_->setIcon(widgets::Icons::icon("plus", Qt::white));
    newProjectButton_->setFixedHeight(36);
    // The keyboard focus rings the dark button in the dashboard's blue, as it does the cards (the
    // platform's dark grey ring does not show on it).
    newProjectButton_->setStyleSheet(
        QStringLiteral(
            "QPushButton { background: %1; color: white; border: none; border-radius:"
            " 10px; padding: 0 14px; }"
            "QPushButton:focus { border: 2px solid %2; padding: 0 12px; outline: none; }")
            .arg(Palette::dashboardTextPrimary().name(), Palette::dashboardBlue().name()));
    // This button creates nothing itself: it leads to the devices page, where choosing a device
    // starts the creation.
    connect(newProjectButton_, &QPushButton::clicked, this,
            [this] { requestAuthenticatedProjectAction({Action::BrowseDevices{}}); });
    header->addWidget(newProjectButton_);
    column->addLayout(header);

    // The page's callbacks for devices, compositions, templates and projects go through the gate;
    // clearing the search and changing the destination need no account and run directly.
    DashboardPageActions actions;
    actions.selectDevice = [this](const auto& device) { selectDevice(device); };
    actions.selectComposition = [this](const auto& composition) { selectComposition(composition); };
    actions.selectTemplate = [this](const auto& summary) { selectTemplate(summary); };
    actions.openProject = [this](const DashboardProjectSummary& project) {
        requestAuthenticatedProjectAction({Action::OpenProject{project}});
    };
    actions.deleteProject = [this](const DashboardProjectSummary& project) {
        requestAuthenticatedProjectAction({Action::DeleteProject{project}});
    };
    actions.createProject = [this] {
        requestAuthenticatedProjectAction({Action::BrowseDevices{}});
    };
    actions.importProject = [this] {
        requestAuthenticatedProjectAction({Action::ImportProject{}});
    };
    actions.clearSearch = [this] { setSearchQuery({}); };
    actions.showDestination = [this](DashboardDestination destination) {
        selectDestination(destination);
    };
    page_ = new DashboardPageView(
        DashboardPageEnvironment{environment_.model, environment_.model.deviceCatalog(),
                                 &environment_.account, environment_.thumbnailLoader,
                                 std::move(actions)},
        detail);
    connect(page_, &DashboardPageView::contentChanged, this, &DashboardView::updateHeader);
    column->addWidget(page_, 1);
    row->addWidget(detail, 1);

    connect(sidebar_, &DashboardSidebar::destinationSelected, this,
            &DashboardView::selectDestination);
    connect(sidebar_, &DashboardSidebar::settingsRequested, this,
            [this] { openSettings("overview"); });
    // A plain sign-in: unlike the gate, it holds no action and sets no presentation to follow the
    // login.
    connect(sidebar_, &DashboardSidebar::signInRequested, this, [this] {
        environment_.account.setPresentedSheet(DashboardAccountPresentation::login);
    });

    DashboardViewModel& model = environment_.model;
    connect(&environment_.account, &DashboardAccountPresenting::presentedSheetChanged, this,
            &DashboardView::accountPresentationChanged);
    connect(&environment_.account, &DashboardAccountPresenting::authenticationChanged, this,
            [this] {
                // When permission is lost, an open creation selection is sent back through the
                // gate, which holds it behind the login sheet so that it can return after sign-in.
                // The overlay update that follows takes the creation sheet down, since the sheet
                // needs the same permission.
                if (!environment_.account.allowsProjectActions()) {
                    Q_EMIT pageRouteDismissed();
                    authenticatePendingCreationSelectionIfNeeded();
                }
                updateCreationOverlay();
                updateHeader();
            });
    connect(&environment_.account, &DashboardAccountPresenting::profileChanged, this,
            &DashboardView::updateHeader);
    connect(&model, &DashboardViewModel::pendingCreationTemplateChanged, this,
            &DashboardView::updateCreationOverlay);
    connect(&model, &DashboardViewModel::pendingWorkspaceRequestChanged, this, [this] {
        DashboardViewModel& viewModel = environment_.model;
        DashboardDeviceCatalogModel* catalog = viewModel.deviceCatalog();
        const bool sheetPending = viewModel.pendingCreationTemplate().has_value() ||
                                  (catalog != nullptr && (catalog->pendingCreationDevice() ||
                                                          catalog->pendingCreationComposition()));
        // Once there is a workspace request, a creation selection that is still pending has done
        // its work; clearing it keeps the creation sheet from staying up over the project being
        // opened.
        if (viewModel.pendingWorkspaceRequest() && sheetPending) {
            clearProjectCreationPresentation();
        }
        updateCreationOverlay();
    });
    // Each runs once the change that fired it is done, so it acts on the state as it then is.
    const auto importHeldPick = [this] {
        // Both signals may queue a call for the same pick. The first call that imports empties
        // chosenPackage_, and later ones return at its check.
        if (chosenPackage_) {
            QMetaObject::invokeMethod(
                this, [this] { importChosenPackageWhenFree(); }, Qt::QueuedConnection);
        }
    };
    connect(&model, &DashboardViewModel::pendingWorkspaceRequestChanged, this, importHeldPick);
    connect(&model, &DashboardViewModel::projectActionStateChanged, this, importHeldPick);
    connect(&model, &DashboardViewModel::projectActionStateChanged, this,
            &DashboardView::projectActionStateChanged);
    connect(&model, &DashboardViewModel::pendingDeletionChanged, this,
            &DashboardView::presentDeletionIfNeeded);
    // The catalog is optional: without one, devices and compositions have no pending creation, and
    // only templates can bring up the creation sheet.
    if (DashboardDeviceCatalogModel* catalog = model.deviceCatalog()) {
        connect(catalog, &DashboardDeviceCatalogModel::pendingCreationChanged, this,
                &DashboardView::updateCreationOverlay);
        connect(catalog, &DashboardDeviceCatalogModel::catalogPresentationRequestChanged, this,
                [this] {
                    setSearchQuery({});
                    selectDestination(DashboardDestination::devices);
                });
        // Bound to the view, whose environment it reads: a view gone before its model stops it.
        connect(&model, &DashboardViewModel::recentProjectsChanged, this, [this, catalog] {
            std::vector<std::optional<std::string>> deviceIDs;
            // One entry goes in for each recent project, in list order and with repeats: three
            // projects on the same device pass its ID three times.
            for (const DashboardProjectSummary& project : environment_.model.recentProjects()) {
                deviceIDs.push_back(project.primaryDeviceID);
            }
            catalog->describeProjectDevices(deviceIDs);
        });
    }
    widgets::Localization::shared().track(this, [this] { retranslate(); });
    const support::PerformanceTraceSpan traced("app.dashboard.page");
    // Built after the connections above are in place, so a contentChanged sent during the build
    // reaches updateHeader().
    page_->rebuild();
}

DashboardView::~DashboardView() = default;

QLineEdit* DashboardView::searchField() const {
    return search_->field();
}

// The search shows where the page offers it; the bell only for a signed-in user.
void DashboardView::updateHeader() {
    search_->setVisible(page_->showsSearch());
    search_->setPlaceholder(page_->searchPlaceholder());
    bell_->setVisible(environment_.account.isAuthenticated());
    bell_->setUnreadCount(environment_.account.unreadMessageCount());
    // The column beside the sidebar is named by the page it shows.
    detail_->setAccessibleName(localized(titleKey(page_->destination())));
}

void DashboardView::openNotificationCenter() {
    // The search is dismissed even when the environment has no handler to open the notifications.
    search_->dismissSearch();
    if (environment_.openNotifications) {
        environment_.openNotifications();
    }
}

// Null while no creation sheet is up; updateCreationOverlay() clears the pointer when it takes the
// sheet down.
DashboardProjectCreationOverlay* DashboardView::creationOverlay() const {
    return overlay_.data();
}

// Null unless the alert exists: it deletes itself on closing, and the guarded pointer then turns
// null by itself.
QMessageBox* DashboardView::deletionAlert() const {
    return deletionAlert_.data();
}

QMessageBox* DashboardView::installationFailureAlert() const {
    return installationAlert_.data();
}

// The Import and New Project buttons get their texts nowhere else, so a new text on this view
// belongs here if it is to follow a change of language.
void DashboardView::retranslate() {
    setAccessibleName(localized("dashboard.accessibilityLabel"));
    sidebar_->setAccessibleName(localized("dashboard.sidebar.accessibilityLabel"));
    search_->setPlaceholder(page_->searchPlaceholder());
    importButton_->setText(localized("dashboard.header.import"));
    newProjectButton_->setText(localized("dashboard.header.newProject"));
}

void DashboardView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the first show may start the catalog, and only from idle, so hiding and showing the
    // view again, or a load already begun elsewhere, causes no second load.
    if (hasAppeared_) {
        return;
    }
    hasAppeared_ = true;
    DashboardDeviceCatalogModel* catalog = environment_.model.deviceCatalog();
    if (catalog != nullptr &&
        catalog->phase().kind == DashboardDeviceCatalogModel::Phase::Kind::idle) {
        catalog->reload();
    }
}

// ---- Destinations and search ----

void DashboardView::selectDestination(DashboardDestination destination) {
    Q_EMIT pageRouteDismissed();
    // Cleared while the old destination is still current, so that the new one does not start out
    // filtered by the old page's query.
    setSearchQuery({});
    selection_ = destination;
    sidebar_->setSelection(destination);
    page_->setDestination(destination);
    search_->dismissSearch();
    // Comes after the page has switched, because the search, its placeholder and the accessible
    // name are read from the page's current destination.
    updateHeader();
}

void DashboardView::setSearchQuery(const QString& query) {
    if (search_->query() != query) {
        search_->setQuery(query);  // notifies the page through queryChanged
    }
    // The queryChanged handler stores the text as well; this line covers the case where the field
    // already holds it and no signal is sent.
    searchQuery_ = query;
}

void DashboardView::openSettings(const std::string& tab) {
    if (environment_.settings != nullptr) {
        environment_.settings->openSettings(tab);
    }
}

void DashboardView::handleDashboardRequest(const QString& name, const QString& object) {
    // Leads named requests to the same paths as the dashboard's own controls. The object matters
    // only to the settings request, and an unknown name does nothing.
    const std::string request = name.toStdString();
    if (request == "mirel.dashboard.request-new-project") {
        requestAuthenticatedProjectAction({Action::BrowseDevices{}});
    } else if (request == "mirel.dashboard.request-open-project") {
        // Opening by request means picking a project file, so it is the same action as the
        // header's Import button.
        requestAuthenticatedProjectAction({Action::ImportProject{}});
    } else if (request == "mirel.dashboard.open-settings") {
        const std::string tab = object.toStdString();
        openSettings(kSettingsTabs.count(tab) > 0 ? tab : std::string("preferences"));
    } else if (request == "mirel.dashboard.focus-search") {
        // False when the current page offers no search and also when the whole view is hidden; the
        // request is then ignored, not kept for later.
        if (search_->isVisible()) {
            search_->focusSearch();
            search_->field()->selectAll();
        }
    } else if (request == "mirel.dashboard.dismiss-search") {
        search_->dismissSearch();
    }
}

// ---- The gate ----

void DashboardView::requestAuthenticatedProjectAction(PendingDashboardProjectAction action) {
    DashboardAccountPresenting& account = environment_.account;
    if (account.allowsProjectActions()) {
        performAuthenticatedProjectAction(action);
        return;
    }
    // There is one slot, so a newer action replaces one still waiting. It is filled before the
    // login sheet is requested, and the presentation set to follow the login is what brings
    // control back to accountPresentationChanged(), where the held action resumes.
    pendingAction_ = std::move(action);
    clearProjectCreationPresentation();
    account.setPresentationAfterLogin(DashboardAccountPresentation::projectAction);
    account.setPresentedSheet(DashboardAccountPresentation::login);
}

void DashboardView::performAuthenticatedProjectAction(const PendingDashboardProjectAction& action) {
    Q_EMIT pageRouteDismissed();
    DashboardViewModel& model = environment_.model;
    std::visit(
        [&](const auto& value) {
            using Value = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<Value, Action::SelectDevice>) {
                // Selecting only installs the resource and then records it as pending. The project
                // itself is made by the Create actions below, which the creation sheet sends.
                prepareResourceSelection(action, value.device.id, scene::ResourceAccessKind::device,
                                         scene::ResourceAccessOperation::createProject);
            } else if constexpr (std::is_same_v<Value, Action::SelectComposition>) {
                // A composition is installed under the device kind, told apart by its own ID.
                prepareResourceSelection(action, value.composition.id,
                                         scene::ResourceAccessKind::device,
                                         scene::ResourceAccessOperation::createProject);
            } else if constexpr (std::is_same_v<Value, Action::SelectTemplate>) {
                prepareResourceSelection(action, value.summary.id,
                                         scene::ResourceAccessKind::templateResource,
                                         scene::ResourceAccessOperation::createFromTemplate);
            } else if constexpr (std::is_same_v<Value, Action::CreateDevice>) {
                model.createProject(value.request);
            } else if constexpr (std::is_same_v<Value, Action::CreateComposition>) {
                // The primary device travels beside the request, which itself names only the
                // composition.
                model.createProject(value.request, value.primaryDeviceID);
            } else if constexpr (std::is_same_v<Value, Action::CreateTemplate>) {
                model.createProject(value.request);
            } else if constexpr (std::is_same_v<Value, Action::OpenProject>) {
                // Opened at whatever revision is stored now: the listed revision may be older
                // than the project (a workspace or the agent changed it since the last load), and
                // opening must not fail for that.
                if (model.canStartProjectAction()) {
                    model.setPendingWorkspaceRequest(
                        scene::OpenLibraryProjectRequest{value.project.id, std::nullopt});
                }
            } else if constexpr (std::is_same_v<Value, Action::DeleteProject>) {
                // Records the project and deletes nothing: the change of pendingDeletion makes
                // presentDeletionIfNeeded() ask first. While another project action prevents a
                // start, the request is dropped.
                if (model.canStartProjectAction()) {
                    model.setPendingDeletion(value.project);
                }
            } else if constexpr (std::is_same_v<Value, Action::BrowseDevices>) {
                selectDestination(DashboardDestination::devices);
                DashboardDeviceCatalogModel* catalog = model.deviceCatalog();
                // The same idle test as in showEvent(), since this action can arrive before the
                // view was first shown.
                if (catalog != nullptr &&
                    catalog->phase().kind == DashboardDeviceCatalogModel::Phase::Kind::idle) {
                    catalog->reload();
                }
            } else if constexpr (std::is_same_v<Value, Action::ImportProject>) {
                // The chooser is not offered while an opening or another project action runs;
                // one that starts while it is open holds its pick back until it ends.
                if (model.canStartProjectAction() && !chosenPackage_ && !choosesPackage_) {
                    // This flag covers the time the chooser is open and chosenPackage_ the time a
                    // pick is waiting; either one prevents a second chooser. It is set before the
                    // call because a chooser may answer before it returns, and setting it
                    // afterwards would then leave it on for good.
                    choosesPackage_ = true;
                    environment_.chooseProjectFile(
                        this, [this](std::optional<std::filesystem::path> location) {
                            // Cleared for a cancelled choice too, or no chooser could be opened
                            // again.
                            choosesPackage_ = false;
                            if (location && !chosenPackage_) {
                                chosenPackage_ = *location;
                                importChosenPackageWhenFree();
                            }
                        });
                }
            }
        },
        action.value);
}

void DashboardView::completeAuthenticatedProjectAction() {
    // Taken into a local before the sheet is closed, because closing it can lead to
    // accountPresentationChanged(), which drops whatever pendingAction_ holds.
    std::optional<PendingDashboardProjectAction> action = std::move(pendingAction_);
    // Moving from an optional leaves it engaged with a moved-from value, so it has to be emptied
    // explicitly.
    pendingAction_.reset();
    if (environment_.account.presentedSheet()) {
        environment_.account.setPresentedSheet(std::nullopt);
    }
    // Empty when the projectAction presentation comes up with nothing held; then only the sheet is
    // closed.
    if (action) {
        performAuthenticatedProjectAction(*action);
    }
}

// Runs for each change of the sheet, including those this view makes itself, so a branch that sets
// a presentation must expect to be entered again.
void DashboardView::accountPresentationChanged() {
    DashboardAccountPresenting& account = environment_.account;
    const std::optional<DashboardAccountPresentation> sheet = account.presentedSheet();
    if (!sheet) {
        pendingAction_.reset();  // sign-in abandoned: the held action is dropped
        return;
    }
    // This view shows nothing for this presentation: it is the sign that the login led back here,
    // so the held action resumes.
    if (*sheet == DashboardAccountPresentation::projectAction) {
        if (account.allowsProjectActions()) {
            completeAuthenticatedProjectAction();
        } else {
            // Still without permission: back to the login sheet, with the action kept in its slot
            // for the next attempt.
            account.setPresentationAfterLogin(DashboardAccountPresentation::projectAction);
            account.setPresentedSheet(DashboardAccountPresentation::login);
        }
    } else if (*sheet == DashboardAccountPresentation::account && account.isAuthenticated()) {
        // For a signed-in user the account sheet is replaced by the profile tab of the settings.
        account.setPresentedSheet(std::nullopt);
        openSettings("profile");
    }
}

// Turns a pending creation selection back into an action for the gate once permission is missing.
// It leaves the selection alone while a creation runs or a workspace request is pending, since
// that work still belongs to it; if the creation then fails, projectActionStateChanged() calls
// this again.
void DashboardView::authenticatePendingCreationSelectionIfNeeded() {
    DashboardViewModel& model = environment_.model;
    if (environment_.account.allowsProjectActions() || model.pendingWorkspaceRequest() ||
        model.projectActionState().isRunning()) {
        return;
    }
    DashboardDeviceCatalogModel* catalog = model.deviceCatalog();
    if (catalog != nullptr && catalog->pendingCreationDevice()) {
        // The action takes a copy of the device, which it must, because the gate clears the
        // catalog's pending selection before it shows the login.
        requestAuthenticatedProjectAction(
            {Action::SelectDevice{*catalog->pendingCreationDevice()}});
    } else if (catalog != nullptr && catalog->pendingCreationComposition()) {
        requestAuthenticatedProjectAction(
            {Action::SelectComposition{*catalog->pendingCreationComposition()}});
    } else if (model.pendingCreationTemplate()) {
        requestAuthenticatedProjectAction(
            {Action::SelectTemplate{*model.pendingCreationTemplate()}});
    }
}

void DashboardView::prepareResourceSelection(PendingDashboardProjectAction action,
                                             const std::string& code,
                                             scene::ResourceAccessKind kind,
                                             scene::ResourceAccessOperation operation) {
    if (environment_.account.isInstallingResource(code)) {
        return;  // the same download is already under way
    }
    // The installation may end after this view is gone, so the callback reaches the view only
    // through the guarded pointer and gives up when it is null.
    QPointer<DashboardView> guard(this);
    environment_.account.installResource(
        code, kind, operation, [guard, action = std::move(action)](std::exception_ptr failure) {
            if (!guard) {
                return;
            }
            if (failure) {
                // A cancelled installation yields no failure to show, so it ends silently and
                // leaves no pending creation.
                if (const auto shown = installationFailure(failure)) {
                    guard->presentInstallationFailure(*shown);
                }
                return;
            }
            DashboardViewModel& model = guard->environment_.model;
            DashboardDeviceCatalogModel* catalog = model.deviceCatalog();
            // Recording the selection fires the models' change signals, and
            // updateCreationOverlay() then shows the sheet. The callers pass the three Select
            // actions only; for other kinds the visitor does nothing.
            std::visit(
                [&](const auto& value) {
                    using Value = std::decay_t<decltype(value)>;
                    if constexpr (std::is_same_v<Value, Action::SelectDevice>) {
                        if (catalog != nullptr) {
                            catalog->requestCreation(value.device);
                        }
                    } else if constexpr (std::is_same_v<Value, Action::SelectComposition>) {
                        if (catalog != nullptr) {
                            catalog->requestCreation(value.composition);
                        }
                    } else if constexpr (std::is_same_v<Value, Action::SelectTemplate>) {
                        model.requestCreation(value.summary);
                    }
                },
                action.value);
        });
}

void DashboardView::presentInstallationFailure(const scene::ProjectOperationFailure& failure) {
    // One alert serves all installation failures: a second failure while it is open replaces its
    // texts, and after it has closed and deleted itself the next failure builds a new one.
    if (!installationAlert_) {
        auto* alert = new QMessageBox(window());
        alert->setObjectName(QStringLiteral("dashboard.installFailed"));
        alert->setWindowModality(Qt::WindowModal);
        alert->setAttribute(Qt::WA_DeleteOnClose);
        alert->setIcon(QMessageBox::Warning);
        alert->addButton(localized("dashboard.dismiss"), QMessageBox::RejectRole);
        installationAlert_ = alert;
    }
    installationAlert_->setText(localized("dashboard.installFailed"));
    QString sentences = widgets::localizedSentence(failure.message);
    if (failure.suggestedAction) {
        sentences += QLatin1Char('\n') + widgets::localizedSentence(*failure.suggestedAction);
    }
    installationAlert_->setInformativeText(sentences);
    installationAlert_->open();
}

void DashboardView::selectDevice(const catalog::DeviceResourceSummary& device) {
    requestAuthenticatedProjectAction({Action::SelectDevice{device}});
}

void DashboardView::selectComposition(const catalog::DeviceSceneResourceSummary& composition) {
    requestAuthenticatedProjectAction({Action::SelectComposition{composition}});
}

void DashboardView::selectTemplate(const DashboardTemplateSummary& summary) {
    requestAuthenticatedProjectAction({Action::SelectTemplate{summary}});
}

// ---- Creation ----

void DashboardView::createDevice(const catalog::DeviceResourceSummary& device,
                                 const QString& name) {
    std::optional<std::string> variant;
    if (device.defaultVariant) {
        variant = device.defaultVariant->id;
    }
    const std::string typed = name.toStdString();
    // The last request is reused, with its ID, while name, device and variant stay the same, so
    // Create pressed again after a failure repeats that request. "Demo" sent twice keeps one ID;
    // changing it to "Demo 2" makes a new request with a new ID. Requests made here carry no
    // colour, so one that has a colour never matches.
    if (!deviceCreationRequest_ || deviceCreationRequest_->name != typed ||
        deviceCreationRequest_->deviceID != device.id ||
        deviceCreationRequest_->variantID != variant || deviceCreationRequest_->colorID) {
        deviceCreationRequest_ = CreateProjectFromDeviceRequest{
            typed, device.id, variant, std::nullopt, newDashboardRequestID()};
    }
    // The action carries its own copy of the request, so the ID survives even when the gate clears
    // the member on the way to the login.
    requestAuthenticatedProjectAction({Action::CreateDevice{*deviceCreationRequest_}});
}

void DashboardView::createComposition(const catalog::DeviceSceneResourceSummary& composition,
                                      const QString& name) {
    const std::string typed = name.toStdString();
    // Same rule as for devices: an unchanged name and composition keep the request ID, and a
    // change in either makes a new one.
    if (!compositionCreationRequest_ || compositionCreationRequest_->name != typed ||
        compositionCreationRequest_->resourceID != composition.id) {
        compositionCreationRequest_ =
            CreateProjectFromSceneResourceRequest{typed, composition.id, newDashboardRequestID()};
    }
    std::optional<std::string> primaryDeviceID;
    // The first listed device counts as the primary one; a composition without devices is created
    // with none.
    if (!composition.deviceIDs.empty()) {
        primaryDeviceID = composition.deviceIDs.front();
    }
    requestAuthenticatedProjectAction(
        {Action::CreateComposition{*compositionCreationRequest_, primaryDeviceID}});
}

void DashboardView::createTemplate(const DashboardTemplateSummary& summary, const QString& name) {
    const std::string typed = name.toStdString();
    // The request ID is kept for the same template and name, as for devices and compositions.
    if (!templateCreationRequest_ || templateCreationRequest_->templateID != summary.id ||
        templateCreationRequest_->name != typed) {
        templateCreationRequest_ =
            CreateProjectFromTemplateRequest{summary.id, typed, newDashboardRequestID()};
    }
    requestAuthenticatedProjectAction({Action::CreateTemplate{*templateCreationRequest_}});
}

// Ends the whole creation attempt: pending selections and remembered requests go together.
// Forgetting the requests means that the next Create gets a new ID even for the same resource and
// name, so a finished creation can be followed by another just like it.
void DashboardView::clearProjectCreationPresentation() {
    deviceCreationRequest_.reset();
    compositionCreationRequest_.reset();
    templateCreationRequest_.reset();
    if (DashboardDeviceCatalogModel* catalog = environment_.model.deviceCatalog()) {
        catalog->dismissCreation();
    }
    environment_.model.setPendingCreationTemplate(std::nullopt);
}

// True from the start of a project action until its end, and also while a workspace request is
// waiting to be taken up.
bool DashboardView::isCreatingOrOpening() const {
    return environment_.model.pendingWorkspaceRequest().has_value() ||
           environment_.model.projectActionState().isRunning();
}

void DashboardView::cancelProjectCreation() {
    // Cancel is ignored once the creation has started, because the selection must stay until the
    // outcome is known.
    if (isCreatingOrOpening()) {
        return;
    }
    clearProjectCreationPresentation();
}

void DashboardView::setOpeningProject(bool opening) {
    // Repeated calls with the same value do nothing, so a held pick is tried only on the change
    // from opening to not opening.
    if (opening == isOpeningProject_) {
        return;
    }
    isOpeningProject_ = opening;
    updateBusy();
    if (!opening && chosenPackage_) {
        QMetaObject::invokeMethod(
            this, [this] { importChosenPackageWhenFree(); }, Qt::QueuedConnection);
    }
}

// Can be called at any moment: unless every condition is met it returns with the pick still held.
// The chooser, the model's signals and setOpeningProject() each try it, so the pick goes ahead
// after whichever obstacle ends last.
void DashboardView::importChosenPackageWhenFree() {
    DashboardViewModel& model = environment_.model;
    // A failure of the other action stays shown until it is dismissed (the state turns idle).
    if (!chosenPackage_ || !model.canStartProjectAction() || isOpeningProject_ ||
        model.projectActionState().kind != DashboardViewModel::ProjectActionState::Kind::idle) {
        return;
    }
    // The slot is emptied before the import starts. The import may change the action state, and
    // with the slot still full that signal would queue the same pick again.
    const std::filesystem::path location = *std::exchange(chosenPackage_, std::nullopt);
    model.importProject(location, false);
}

void DashboardView::updateBusy() {
    const DashboardViewModel& model = environment_.model;
    const DashboardDeviceCatalogModel* catalog = model.deviceCatalog();
    const bool busy = isCreatingOrOpening() || isOpeningProject_ ||
                      model.pendingCreationTemplate().has_value() ||
                      (catalog != nullptr && (catalog->pendingCreationDevice().has_value() ||
                                              catalog->pendingCreationComposition().has_value()));
    // The two halves are disabled one by one, not through the whole view: the creation sheet is a
    // child of the view, and disabling a parent would disable the sheet's name field and buttons
    // with it.
    sidebar_->setEnabled(!busy);
    detail_->setEnabled(!busy);
}

void DashboardView::projectActionStateChanged() {
    updateBusy();
    const DashboardViewModel::ProjectActionState& state = environment_.model.projectActionState();
    // The signal does not tell the previous state, so wasCreating_ remembers whether the last one
    // was a running creation. This lets the end of a creation be told apart from the end of an
    // import or a deletion.
    const bool wasCreating = wasCreating_;
    wasCreating_ = state.isRunning() && state.action == DashboardViewModel::ProjectAction::create;
    if (wasCreating) {
        using Kind = DashboardViewModel::ProjectActionState::Kind;
        // From running to idle means the creation is over, and its sheet goes. A failure keeps the
        // selection and the request, so the user can try again from the same sheet, unless
        // permission was lost meanwhile; then the selection goes back behind the login.
        if (state.kind == Kind::idle) {
            clearProjectCreationPresentation();
        } else if (state.kind == Kind::failed && !environment_.account.allowsProjectActions()) {
            authenticatePendingCreationSelectionIfNeeded();
        }
    }
    if (overlay_) {
        overlay_->setCreating(isCreatingOrOpening());
    }
}

// Brings the sheet in line with the pending selection and can be called as often as needed: it
// creates, updates, replaces or removes the sheet. Device comes before composition and composition
// before template, the same order as in authenticatePendingCreationSelectionIfNeeded().
void DashboardView::updateCreationOverlay() {
    updateBusy();
    DashboardViewModel& model = environment_.model;
    DashboardDeviceCatalogModel* catalog = model.deviceCatalog();
    std::optional<DashboardProjectCreationSelection> selection;
    if (catalog != nullptr && catalog->pendingCreationDevice()) {
        selection = DashboardProjectCreationSelection{DashboardProjectCreationSelection::Device{
            *catalog->pendingCreationDevice(), catalog->pendingCreationSummary(),
            catalog->creationSummaryIsLoading()}};
    } else if (catalog != nullptr && catalog->pendingCreationComposition()) {
        selection = DashboardProjectCreationSelection{*catalog->pendingCreationComposition()};
    } else if (model.pendingCreationTemplate()) {
        selection = DashboardProjectCreationSelection{*model.pendingCreationTemplate()};
    }
    if (!selection || !environment_.account.allowsProjectActions()) {
        if (overlay_) {
            overlay_->hide();
            // Deleted later because this can run inside the sheet's own signal: Cancel leads
            // through cancelProjectCreation() to here, and deleting at once would destroy the
            // sender while its handler is still running. Clearing the pointer keeps the next call
            // from updating the sheet that is going away.
            overlay_->deleteLater();
            overlay_.clear();
        }
        return;
    }
    // The same resource keeps its sheet (and the typed name); another one gets a new sheet.
    if (overlay_ && overlay_->selection().value.index() == selection->value.index() &&
        overlay_->selection().name() == selection->name()) {
        // Needed even for the same resource: a device's summary may arrive after the sheet opened,
        // and this passes it on along with the loading flag.
        overlay_->setSelection(*selection);
        overlay_->setCreating(isCreatingOrOpening());
        return;
    }
    if (overlay_) {
        overlay_->hide();
        overlay_->deleteLater();
    }
    auto* overlay =
        new DashboardProjectCreationOverlay(*selection, environment_.thumbnailLoader, this);
    overlay->setCreating(isCreatingOrOpening());
    connect(overlay, &DashboardProjectCreationOverlay::cancelRequested, this,
            &DashboardView::cancelProjectCreation);
    connect(overlay, &DashboardProjectCreationOverlay::createRequested, this,
            [this, overlay](const QString& name) {
                // Read when Create is pressed, not captured when the sheet was built, because
                // setSelection() may have replaced the selection since then.
                const DashboardProjectCreationSelection& current = overlay->selection();
                if (const auto* device =
                        std::get_if<DashboardProjectCreationSelection::Device>(&current.value)) {
                    createDevice(device->device, name);
                } else if (const auto* composition =
                               std::get_if<catalog::DeviceSceneResourceSummary>(&current.value)) {
                    createComposition(*composition, name);
                } else {
                    createTemplate(std::get<DashboardTemplateSummary>(current.value), name);
                }
            });
    overlay_ = overlay;
    overlay->show();
    // Puts the sheet above the sidebar and the page, which are its siblings.
    overlay->raise();
}

// ---- Deletion ----

void DashboardView::presentDeletionIfNeeded() {
    DashboardViewModel& model = environment_.model;
    // The alert follows the model: when the pending deletion is cleared elsewhere, an open alert
    // closes without an answer from the user.
    if (!model.pendingDeletion()) {
        if (deletionAlert_) {
            deletionAlert_->close();
        }
        return;
    }
    if (deletionAlert_) {
        // An alert that is already up stays as it is; its confirm button acts on whatever deletion
        // the model holds at that time.
        return;
    }
    auto* alert = new QMessageBox(window());
    alert->setObjectName(QStringLiteral("dashboard.deletion"));
    alert->setWindowModality(Qt::WindowModal);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setIcon(QMessageBox::Warning);
    alert->setText(localized("dashboard.deletion.title"));
    alert->setInformativeText(localized("dashboard.deletion.message"));
    QPushButton* confirm =
        alert->addButton(localized("dashboard.deletion.confirm"), QMessageBox::DestructiveRole);
    confirm->setObjectName(QStringLiteral("dashboard.deletion.confirm"));
    QPushButton* cancel =
        alert->addButton(localized("dashboard.deletion.cancel"), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("dashboard.deletion.cancel"));
    // The destructive button is never the default: Return and Escape on the opened alert cancel.
    alert->setDefaultButton(cancel);
    alert->setEscapeButton(cancel);
    // Handles every way the alert can end. Anything but the confirm button, Escape and a close by
    // code included, clears the pending deletion, so the model is not left waiting for an answer.
    connect(alert, &QMessageBox::finished, this, [this, alert, confirm] {
        DashboardViewModel& viewModel = environment_.model;
        if (alert->clickedButton() == confirm) {
            viewModel.confirmDeletion();
        } else {
            viewModel.setPendingDeletion(std::nullopt);
        }
    });
    deletionAlert_ = alert;
    // Returns at once without a nested event loop; the answer arrives through the finished handler
    // above.
    alert->open();
}

}  // namespace mirel::dashboard
