#include "Mirel/App/Windows/MirelRootView.h"

#include <QDateTime>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <chrono>

#include "Mirel/App/Session/AppSessionModel.h"
#include "Mirel/App/Windows/AlertStyle.h"
#include "Mirel/Dashboard/DashboardViewModel.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Typography.h"

namespace mirel::app {

namespace {

using dashboard::DashboardViewModel;

constexpr int kProjectIDRole = Qt::UserRole;
constexpr int kUpdatedAtRole = Qt::UserRole + 1;
constexpr int kCanvasRole = Qt::UserRole + 2;
constexpr int kRowHeight = 60;
constexpr int kContentMargin = 40;
constexpr int kColumnMaximumWidth = 960;

QLocale interfaceLocale() {
    return widgets::Localization::shared().language() ==
                   widgets::InterfaceLanguage::simplifiedChinese
               ? QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China)
               : QLocale(QLocale::English, QLocale::UnitedStates);
}

}  // namespace

// The dashboard's colours in the window's appearance.
struct MirelRootView::Colors {
    QColor background;
    QColor textPrimary;
    QColor textSecondary;
    QColor hover;
    QColor selected;
    QColor focus;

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

// One recent project: its name over a line of metadata (when it was edited, its canvas size),
// on the dashboard's hover and selection surfaces.
class RecentProjectDelegate final : public QStyledItemDelegate {
public:
    RecentProjectDelegate(const MirelRootView::Colors& colors, QObject* parent)
        : QStyledItemDelegate(parent), colors_(colors) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        return {option.rect.width(), kRowHeight};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRectF row = QRectF(option.rect).adjusted(0, 2, 0, -2);
        const bool selected = option.state.testFlag(QStyle::State_Selected);
        const bool hovered = option.state.testFlag(QStyle::State_MouseOver);
        if (selected || hovered) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(selected ? colors_.selected : colors_.hover);
            painter->drawRoundedRect(row, 8, 8);
        }
        const QRectF text = row.adjusted(16, 10, -16, -10);
        painter->setPen(colors_.textPrimary);
        painter->setFont(widgets::DashboardTypography::font(14, QFont::Medium));
        const QString name = index.data(Qt::DisplayRole).toString();
        painter->drawText(text, Qt::AlignLeft | Qt::AlignTop,
                          painter->fontMetrics().elidedText(name, Qt::ElideRight,
                                                            static_cast<int>(text.width())));
        painter->setPen(colors_.textSecondary);
        painter->setFont(widgets::DashboardTypography::font(12));
        const QString details = index.data(kUpdatedAtRole).toString();
        painter->drawText(text, Qt::AlignLeft | Qt::AlignBottom, details);
        painter->drawText(text, Qt::AlignRight | Qt::AlignBottom,
                          index.data(kCanvasRole).toString());
        if (option.state.testFlag(QStyle::State_HasFocus) && selected) {
            painter->setPen(QPen(colors_.focus, 1.5));
            painter->setBrush(Qt::NoBrush);
            painter->drawRoundedRect(row.adjusted(0.75, 0.75, -0.75, -0.75), 8, 8);
        }
        painter->restore();
    }

private:
    const MirelRootView::Colors& colors_;
};

// The alert of a failure: the title in the interface language over the failure's own problem
// sentence, with its recovery sentence on the line below when it has one.
void describeFailure(QMessageBox& alert, const QString& title,
                     const scene::ProjectOperationFailure& failure) {
    alert.setWindowTitle(title);
    alert.setText(title);
    QString sentences = QString::fromStdString(failure.message);
    if (failure.suggestedAction) {
        sentences += QLatin1Char('\n') + QString::fromStdString(*failure.suggestedAction);
    }
    alert.setInformativeText(sentences);
}

}  // namespace

MirelRootView::MirelRootView(Environment environment, QWidget* parent)
    : QWidget(parent), environment_(std::move(environment)) {
    setObjectName(QStringLiteral("app.root"));
    setAccessibleName(QStringLiteral("app.root"));
    setAutoFillBackground(true);
    colors_ = std::make_unique<Colors>(Colors::of(widgets::Appearance::light));

    // One centred column, as wide as reads well.
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(kContentMargin, 32, kContentMargin, 24);
    auto* column = new QWidget(this);
    column->setMaximumWidth(kColumnMaximumWidth);
    outer->addWidget(column);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    auto* header = new QHBoxLayout();
    title_ = new QLabel(this);
    title_->setFont(widgets::DashboardTypography::font(22, QFont::DemiBold));
    count_ = new QLabel(this);
    count_->setFont(widgets::DashboardTypography::font(13));
    header->addWidget(title_);
    header->addStretch(1);
    header->addWidget(count_, 0, Qt::AlignBottom);
    layout->addLayout(header);

    pages_ = new QStackedWidget(this);
    list_ = new QListWidget(pages_);
    list_->setObjectName(QStringLiteral("app.dashboard.projects"));
    list_->setItemDelegate(new RecentProjectDelegate(*colors_, list_));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setMouseTracking(true);
    list_->setUniformItemSizes(true);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    connect(list_, &QListWidget::itemClicked, this, &MirelRootView::openProject);
    connect(list_, &QListWidget::itemActivated, this, &MirelRootView::openProject);
    pages_->addWidget(list_);

    auto* placeholder = new QWidget(pages_);
    auto* placeholderLayout = new QVBoxLayout(placeholder);
    placeholderLayout->addStretch(1);
    placeholderTitle_ = new QLabel(placeholder);
    placeholderTitle_->setAlignment(Qt::AlignCenter);
    placeholderTitle_->setFont(widgets::DashboardTypography::sectionTitle());
    placeholderMessage_ = new QLabel(placeholder);
    placeholderMessage_->setAlignment(Qt::AlignCenter);
    placeholderMessage_->setWordWrap(true);
    placeholderMessage_->setFont(widgets::DashboardTypography::body());
    placeholderLayout->addWidget(placeholderTitle_);
    placeholderLayout->addWidget(placeholderMessage_);
    placeholderLayout->addStretch(2);
    pages_->addWidget(placeholder);
    layout->addWidget(pages_, 1);

    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("app.dashboard.status"));
    status_->setFont(widgets::DashboardTypography::font(12));
    layout->addWidget(status_);

    AppSessionModel& app = environment_.appModel;
    DashboardViewModel& dashboard = environment_.dashboardModel;
    DashboardAccountGate& account = environment_.accountModel;

    // The triggers, in the order the dashboard declares them. Each runs on the next turn of the
    // event loop, once the change that fired it (and whatever else that step changes) is done, so
    // it acts on the state as it then is.
    connect(
        &dashboard, &DashboardViewModel::pendingWorkspaceRequestChanged, this,
        [this] {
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
            if (first == lastFirstPackage_) {
                return;
            }
            lastFirstPackage_ = first;
            openPendingProjectPackage();
        },
        Qt::QueuedConnection);
    connect(
        &dashboard, &DashboardViewModel::projectActionStateChanged, this,
        [this] { openPendingProjectPackage(); }, Qt::QueuedConnection);
    connect(
        &app, &AppSessionModel::openingChanged, this, [this] { openPendingProjectPackage(); },
        Qt::QueuedConnection);
    connect(
        &account, &DashboardAccountGate::presentedSheetChanged, this,
        [this] { finishPendingAuthenticationIfNeeded(environment_.accountModel.presentedSheet()); },
        Qt::QueuedConnection);

    connect(&dashboard, &DashboardViewModel::projectActionStateChanged, this, [this] {
        presentActionFailureIfNeeded();
        updateStatus();
    });
    connect(&app, &AppSessionModel::openingChanged, this, &MirelRootView::updateStatus);
    connect(&app, &AppSessionModel::openFailureChanged, this,
            &MirelRootView::presentOpenFailureIfNeeded);
    connect(&dashboard, &DashboardViewModel::recentProjectsChanged, this,
            &MirelRootView::rebuildList);
    connect(&dashboard, &DashboardViewModel::phaseChanged, this, &MirelRootView::rebuildList);
    setAppearance(widgets::Appearance::light);
    widgets::Localization::shared().track(this, [this] { retranslate(); });
}

MirelRootView::~MirelRootView() = default;

void MirelRootView::setAppearance(widgets::Appearance appearance) {
    *colors_ = Colors::of(appearance);
    QPalette surface = palette();
    surface.setColor(QPalette::Window, colors_->background);
    surface.setColor(QPalette::Base, colors_->background);
    surface.setColor(QPalette::WindowText, colors_->textPrimary);
    setPalette(surface);
    QPalette secondary = surface;
    secondary.setColor(QPalette::WindowText, colors_->textSecondary);
    for (QLabel* label : {count_, placeholderMessage_, status_}) {
        label->setPalette(secondary);
    }
    list_->viewport()->update();
}

void MirelRootView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    start();
}

void MirelRootView::start() {
    if (hasStarted_) {
        return;
    }
    hasStarted_ = true;
    const auto& queue = environment_.dashboardModel.pendingProjectPackageURLs();
    if (!queue.empty()) {
        lastFirstPackage_ = queue.front();
    }
    openPendingWorkspace();
    openPendingProjectPackage();
    openPendingProjectPackage();
    presentOpenFailureIfNeeded();
    presentActionFailureIfNeeded();
    environment_.dashboardModel.reload();
}

// ---- Opening ----

void MirelRootView::openPendingWorkspace() {
    DashboardViewModel& dashboard = environment_.dashboardModel;
    if (!dashboard.pendingWorkspaceRequest()) {
        return;
    }
    DashboardAccountGate& account = environment_.accountModel;
    if (!account.isAuthenticated()) {
        pendingWorkspaceNeedsAuthentication_ = true;
        account.setPresentationAfterLogin(DashboardAccountPresentation::projectAction);
        account.setPresentedSheet(DashboardAccountPresentation::login);
        return;
    }
    if (pendingWorkspaceNeedsAuthentication_) {
        return;  // waits for the sign-in sheet to close
    }
    const std::optional<scene::OpenLibraryProjectRequest> request =
        dashboard.consumePendingWorkspaceRequest();
    if (!request) {
        return;
    }
    QPointer<MirelRootView> guard(this);
    AppSessionModel* app = &environment_.appModel;
    DashboardViewModel* dashboardModel = &dashboard;
    const auto openWindow = environment_.openWorkspaceWindow;
    environment_.appModel.open(
        *request,
        [app, openWindow](const WorkspaceWindowID& windowID) {
            openWindow(windowID);
            app->hideDashboardWindow();
        },
        [app, dashboardModel, guard](const std::string& projectID, std::function<void()> done) {
            app->discardWorkspaceNotificationPresentation(projectID);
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
    if (dashboard.pendingProjectPackageURLs().empty() || dashboard.pendingWorkspaceRequest() ||
        dashboard.projectActionState().kind != DashboardViewModel::ProjectActionState::Kind::idle ||
        environment_.appModel.isOpeningWorkspace()) {
        return;
    }
    DashboardAccountGate& account = environment_.accountModel;
    if (!account.isAuthenticated()) {
        pendingProjectPackageNeedsAuthentication_ = true;
        account.setPresentationAfterLogin(DashboardAccountPresentation::projectAction);
        account.setPresentedSheet(DashboardAccountPresentation::login);
        return;
    }
    if (pendingProjectPackageNeedsAuthentication_) {
        return;
    }
    if (const auto package = dashboard.consumeNextProjectPackageOpenRequest()) {
        dashboard.importProject(*package, true);
    }
}

void MirelRootView::finishPendingAuthenticationIfNeeded(
    std::optional<DashboardAccountPresentation> sheet) {
    if (sheet.has_value()) {
        return;
    }
    if (!pendingWorkspaceNeedsAuthentication_ && !pendingProjectPackageNeedsAuthentication_) {
        return;
    }
    const bool workspaceWaited = pendingWorkspaceNeedsAuthentication_;
    const bool packageWaited = pendingProjectPackageNeedsAuthentication_;
    pendingWorkspaceNeedsAuthentication_ = false;
    pendingProjectPackageNeedsAuthentication_ = false;
    DashboardViewModel& dashboard = environment_.dashboardModel;
    if (environment_.accountModel.isAuthenticated()) {
        if (workspaceWaited) {
            openPendingWorkspace();
        }
        if (packageWaited) {
            openPendingProjectPackage();
        }
        return;
    }
    if (workspaceWaited) {
        if (const auto request = dashboard.consumePendingWorkspaceRequest()) {
            environment_.appModel.discardWorkspaceNotificationPresentation(request->projectID);
        }
    }
    if (packageWaited) {
        dashboard.discardProjectPackageOpenRequests();
    }
}

void MirelRootView::openProject(QListWidgetItem* item) {
    if (item == nullptr) {
        return;
    }
    DashboardViewModel& dashboard = environment_.dashboardModel;
    if (!dashboard.canStartProjectAction() || environment_.appModel.isOpeningWorkspace()) {
        return;
    }
    dashboard.setPendingWorkspaceRequest(scene::OpenLibraryProjectRequest{
        item->data(kProjectIDRole).toString().toStdString(), std::nullopt});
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
    if (!openFailureAlert_) {
        auto* alert = new QMessageBox(window());
        alert->setObjectName(QStringLiteral("workspace.openFailed"));
        alert->setWindowModality(Qt::WindowModal);
        alert->setAttribute(Qt::WA_DeleteOnClose);
        alert->addButton(widgets::localized("dashboard.dismiss"), QMessageBox::RejectRole);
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
    openFailureAlert_->open();
}

void MirelRootView::presentActionFailureIfNeeded() {
    const DashboardViewModel::ProjectActionState& state =
        environment_.dashboardModel.projectActionState();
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
        connect(alert, &QDialog::finished, dashboard, [dashboard] {
            if (dashboard->projectActionState().kind ==
                DashboardViewModel::ProjectActionState::Kind::failed) {
                dashboard->setProjectActionState(DashboardViewModel::ProjectActionState::idle());
            }
        });
        actionFailureAlert_ = alert;
    }
    const char* titleKey = "app.dashboard.createFailed";
    if (state.action == DashboardViewModel::ProjectAction::importCopy) {
        titleKey = "app.dashboard.importFailed";
    } else if (state.action == DashboardViewModel::ProjectAction::moveToTrash) {
        titleKey = "app.dashboard.removeFailed";
    }
    describeFailure(*actionFailureAlert_, widgets::localized(titleKey), *state.failure);
    prepareAlert(*actionFailureAlert_, AlertKind::warning);
    actionFailureAlert_->open();
}

// ---- Content ----

void MirelRootView::rebuildList() {
    const DashboardViewModel& dashboard = environment_.dashboardModel;
    const QString selected = list_->currentItem() != nullptr
                                 ? list_->currentItem()->data(kProjectIDRole).toString()
                                 : QString();
    const QLocale locale = interfaceLocale();
    list_->clear();
    for (const dashboard::DashboardProjectSummary& project : dashboard.recentProjects()) {
        auto* item = new QListWidgetItem(QString::fromStdString(project.name), list_);
        item->setData(kProjectIDRole, QString::fromStdString(project.id));
        const QDateTime updated =
            QDateTime::fromMSecsSinceEpoch(std::chrono::duration_cast<std::chrono::milliseconds>(
                                               project.updatedAt.time_since_epoch())
                                               .count());
        item->setData(
            kUpdatedAtRole,
            widgets::localized("app.dashboard.project.edited",
                               {{"date", locale.toString(updated, QLocale::ShortFormat)}}));
        if (project.canvasWidth && project.canvasHeight) {
            item->setData(
                kCanvasRole,
                widgets::localized(
                    "app.dashboard.project.canvas",
                    {{"width", QString::number(static_cast<long long>(*project.canvasWidth))},
                     {"height", QString::number(static_cast<long long>(*project.canvasHeight))}}));
        }
        item->setToolTip(widgets::localized("app.dashboard.project.openHint",
                                            {{"name", QString::fromStdString(project.name)}}));
        if (item->data(kProjectIDRole).toString() == selected) {
            list_->setCurrentItem(item);
        }
    }
    if (list_->currentItem() == nullptr && list_->count() > 0) {
        list_->setCurrentRow(0, QItemSelectionModel::NoUpdate);
    }
    const int count = list_->count();
    if (count == 0) {
        count_->clear();
    } else if (count == 1) {
        count_->setText(widgets::localized("app.dashboard.projectCount.one"));
    } else {
        count_->setText(widgets::localized("app.dashboard.projectCount.other", {{"count", count}}));
    }
    using Phase = DashboardViewModel::Phase;
    if (count > 0) {
        pages_->setCurrentWidget(list_);
        // The keyboard starts on the list when nothing else has the focus.
        if (QWidget* focus = window()->focusWidget(); focus == nullptr || focus == this) {
            list_->setFocus(Qt::OtherFocusReason);
        }
    } else {
        pages_->setCurrentIndex(1);
        switch (dashboard.phase().kind) {
            case Phase::Kind::idle:
            case Phase::Kind::loading:
                placeholderTitle_->setText(widgets::localized("app.dashboard.loading"));
                placeholderMessage_->clear();
                break;
            case Phase::Kind::failed:
                placeholderTitle_->setText(widgets::localized("app.dashboard.loadFailed"));
                placeholderMessage_->clear();
                break;
            case Phase::Kind::loaded:
                placeholderTitle_->setText(widgets::localized("app.dashboard.empty.title"));
                placeholderMessage_->setText(widgets::localized("app.dashboard.empty.message"));
                break;
        }
    }
}

void MirelRootView::updateStatus() {
    const DashboardViewModel::ProjectActionState& state =
        environment_.dashboardModel.projectActionState();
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
                break;
        }
    } else if (environment_.appModel.isOpeningWorkspace()) {
        text = widgets::localized("app.dashboard.opening");
    }
    status_->setText(text);
}

void MirelRootView::retranslate() {
    title_->setText(widgets::localized("app.dashboard.recentProjects"));
    rebuildList();
    updateStatus();
    if (window() != nullptr && window() != this) {
        window()->setWindowTitle(widgets::localized("dashboard.title"));
    }
}

}  // namespace mirel::app
