#include "Mirel/Settings/Views/SettingsWindow.h"

#include <QCloseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "Mirel/Settings/Views/DashboardKeyboardShortcutsPage.h"
#include "Mirel/Settings/Views/DashboardSettingsColor.h"
#include "Mirel/Settings/Views/DashboardSettingsModel.h"
#include "Mirel/Settings/Views/SettingsListComponents.h"
#include "Mirel/Widgets/Icons.h"
#include "Mirel/Widgets/Localization.h"

namespace mirel::settings {

SettingsWindow::SettingsWindow(DashboardSettingsModel& model,
                               DashboardSettingsOverviewActions actions, QWidget* parent)
    : QWidget(parent, Qt::Window), model_(model), actions_(std::move(actions)) {
    setObjectName(QStringLiteral("settings.window"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#settings\\.window { background: white; }"));
    resize(880, 760);
    setMinimumSize(640, 520);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    toast_ = new DashboardSettingsToast([this] { model_.dismissToast(); }, this);
    // The close button over the top-trailing corner; closing applies the same refusals as the
    // window's own close.
    closeButton_ = new QPushButton(this);
    closeButton_->setObjectName(QStringLiteral("settings.close"));
    closeButton_->setFixedSize(38, 38);
    closeButton_->setIcon(widgets::Icons::icon("xmark", DashboardSettingsColor::secondary()));
    closeButton_->setIconSize(QSize(18, 18));
    closeButton_->setCursor(Qt::PointingHandCursor);
    closeButton_->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; border: none; border-radius: 10px; }"
                       "QPushButton:hover { background: %2; }"
                       "QPushButton:disabled { background: %1; }")
            .arg(DashboardSettingsColor::field().name(),
                 DashboardSettingsColor::field().darker(106).name()));
    connect(closeButton_, &QPushButton::clicked, this, [this] { close(); });
    widgets::Localization::shared().track(this, [this] {
        setWindowTitle(widgets::localized("settings.window.title"));
        closeButton_->setAccessibleName(widgets::localized("settings.close"));
        closeButton_->setToolTip(widgets::localized("settings.close"));
    });
    connect(&model_, &DashboardSettingsModel::changed, this, [this] { showPage(); });
    connect(&widgets::Localization::shared(), &widgets::Localization::languageChanged, this,
            [this] {
                // Every text is rebuilt in the new language.
                delete page_;
                page_ = nullptr;
                showPage();
            });
    showPage();
}

void SettingsWindow::showPage() {
    const bool shortcuts = model_.selectedTab() == DashboardSettingsTab::shortcuts;
    if (page_ == nullptr || shortcuts != showsShortcuts_) {
        delete page_;
        showsShortcuts_ = shortcuts;
        page_ = shortcuts ? static_cast<QWidget*>(new DashboardKeyboardShortcutsPage(model_))
                          : new DashboardSettingsOverviewPage(model_, actions_);
        static_cast<QVBoxLayout*>(layout())->addWidget(page_);
        if (shortcuts) {
            page_->setFocus(Qt::OtherFocusReason);
        }
    }
    closeButton_->setEnabled(model_.canUseCloseButton());
    closeButton_->raise();
    if (model_.toastMessage()) {
        toast_->setTexts(*model_.toastMessage(), model_.toastDetail());
        toast_->show();
        toast_->raise();
        placeToast();
    } else {
        toast_->hide();
    }
}

void SettingsWindow::placeToast() {
    toast_->move(width() - toast_->width() - 26, height() - toast_->height() - 18);
    closeButton_->move(width() - closeButton_->width() - 24, 18);
}

void SettingsWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeToast();
}

void SettingsWindow::closeEvent(QCloseEvent* event) {
    if (model_.refusesToClose()) {
        event->ignore();
        return;
    }
    model_.resetForClose();
    model_.dismissToast();
    event->accept();
}

SettingsWindowPresenter::SettingsWindowPresenter(DashboardSettingsModel& model,
                                                 DashboardSettingsOverviewActions actions)
    : model_(model), actions_(std::move(actions)) {}

SettingsWindowPresenter::~SettingsWindowPresenter() {
    delete window_;
}

void SettingsWindowPresenter::present(std::string_view tab) {
    present(dashboardSettingsTabFromString(tab).value_or(DashboardSettingsTab::preferences));
}

void SettingsWindowPresenter::present(DashboardSettingsTab tab) {
    model_.setSelectedTab(tab);
    if (window_ == nullptr) {
        window_ = new SettingsWindow(model_, actions_);
    }
    if (window_->isMinimized()) {
        window_->showNormal();
    }
    window_->show();
    window_->raise();
    window_->activateWindow();
}

}  // namespace mirel::settings
