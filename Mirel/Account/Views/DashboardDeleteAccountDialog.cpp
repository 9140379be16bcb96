#include "Mirel/Account/Views/DashboardDeleteAccountDialog.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "Mirel/Account/Models/DashboardSettingsAccountModel.h"
#include "Mirel/Account/Views/AccountStyleSheetColor.h"
#include "Mirel/Widgets/DashboardButtonHover.h"
#include "Mirel/Widgets/Icons.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Typography.h"

namespace mirel::account {

namespace {

using widgets::localized;
using DeleteKind = DashboardSettingsDeletePhase::Kind;

}  // namespace

DashboardDeleteAccountDialog::DashboardDeleteAccountDialog(DashboardSettingsAccountModel& model,
                                                           std::function<void()> onDeleted,
                                                           QWidget* parent)
    : QWidget(parent), model_(model), onDeleted_(std::move(onDeleted)) {
    setAttribute(Qt::WA_StyledBackground, false);
    setFocusPolicy(Qt::StrongFocus);
    if (parent != nullptr) {
        setGeometry(parent->rect());
        parent->installEventFilter(this);
    }
    card_ = new QWidget(this);
    card_->setObjectName("deleteAccountCard");
    card_->setAccessibleName("settings.delete-account.dialog");
    card_->setAttribute(Qt::WA_StyledBackground);
    card_->setFixedWidth(500);
    card_->setStyleSheet(
        QString("#deleteAccountCard { background: white; border-radius: 16px; } "
                "QLineEdit { background: #f9f9f9; border: 1px solid %1; border-radius: 9px; "
                "padding: 0 12px; min-height: 40px; }")
            .arg(styleSheetColor(widgets::Palette::dashboardBorder())));
    title_ = new QLabel(card_);
    title_->setTextFormat(Qt::PlainText);
    title_->setFont(widgets::Typography::font(16, QFont::DemiBold));
    closeButton_ = new QPushButton(card_);
    closeButton_->setFlat(true);
    closeButton_->setFixedSize(32, 32);
    closeButton_->setStyleSheet(
        QStringLiteral("QPushButton { border: none; background: transparent; }"));
    widgets::applyDashboardPlainButtonStyle(*closeButton_, 8,
                                            widgets::DashboardButtonHoverTone::standard);
    closeButton_->setIcon(
        widgets::Icons::icon("xmark", widgets::Palette::dashboardTextSecondary()));
    description_ = new QLabel(card_);
    description_->setTextFormat(Qt::PlainText);
    description_->setWordWrap(true);
    description_->setFont(widgets::Typography::font(12));
    description_->setStyleSheet(
        QString("color: %1;").arg(styleSheetColor(widgets::Palette::dashboardTextSecondary())));
    name_ = new QLabel(card_);
    name_->setTextFormat(Qt::PlainText);
    name_->setFont(widgets::Typography::font(12));
    email_ = new QLabel(card_);
    email_->setTextFormat(Qt::PlainText);
    email_->setFont(widgets::Typography::font(10));
    email_->setStyleSheet(
        QString("color: %1;").arg(styleSheetColor(widgets::Palette::dashboardTextSecondary())));
    auto* summary = new QWidget(card_);
    summary->setObjectName("deleteAccountSummary");
    summary->setAttribute(Qt::WA_StyledBackground);
    summary->setStyleSheet("#deleteAccountSummary { background: #f9f9f9; border-radius: 10px; }");
    summary->setFixedHeight(54);
    auto* summaryColumn = new QVBoxLayout(summary);
    summaryColumn->setContentsMargins(12, 6, 12, 6);
    summaryColumn->setSpacing(2);
    summaryColumn->addWidget(name_);
    summaryColumn->addWidget(email_);
    prompt_ = new QLabel(card_);
    prompt_->setTextFormat(Qt::PlainText);
    prompt_->setFont(widgets::Typography::font(11, QFont::Medium));
    field_ = new QLineEdit(card_);
    field_->setAccessibleName("settings.delete-account.confirmation");
    failure_ = new QLabel(card_);
    failure_->setTextFormat(Qt::PlainText);
    failure_->setWordWrap(true);
    failure_->setFont(widgets::Typography::font(10, QFont::Medium));
    failure_->setStyleSheet(
        QString("color: %1;").arg(styleSheetColor(widgets::Palette::dashboardDanger())));
    cancelButton_ = new QPushButton(card_);
    cancelButton_->setMinimumSize(64, 34);
    deleteButton_ = new QPushButton(card_);
    deleteButton_->setMinimumSize(84, 34);
    deleteButton_->setAccessibleName("settings.delete-account.confirm");
    widgets::applyDashboardPlainButtonStyle(*cancelButton_, 8,
                                            widgets::DashboardButtonHoverTone::standard);
    widgets::applyDashboardPlainButtonStyle(*deleteButton_, 8,
                                            widgets::DashboardButtonHoverTone::inverted);

    auto* header = new QHBoxLayout();
    header->addWidget(title_);
    header->addStretch();
    header->addWidget(closeButton_);
    auto* actions = new QHBoxLayout();
    actions->setSpacing(8);
    actions->addStretch();
    actions->addWidget(cancelButton_);
    actions->addWidget(deleteButton_);
    auto* column = new QVBoxLayout(card_);
    column->setContentsMargins(24, 20, 24, 24);
    column->setSpacing(0);
    column->addLayout(header);
    column->addSpacing(8);
    column->addWidget(description_);
    column->addSpacing(16);
    column->addWidget(summary);
    column->addSpacing(18);
    column->addWidget(prompt_);
    column->addSpacing(8);
    column->addWidget(field_);
    column->addSpacing(10);
    column->addWidget(failure_);
    column->addSpacing(14);
    column->addLayout(actions);
    auto* center = new QVBoxLayout(this);
    center->addStretch();
    center->addWidget(card_, 0, Qt::AlignHCenter);
    center->addStretch();

    connect(&model_, &DashboardSettingsAccountModel::changed, this,
            &DashboardDeleteAccountDialog::refresh);
    connect(field_, &QLineEdit::textEdited, this, [this](const QString& text) {
        model_.setDeleteConfirmationPhrase(text.toStdString());
    });
    connect(field_, &QLineEdit::returnPressed, this, &DashboardDeleteAccountDialog::deleteAccount);
    connect(deleteButton_, &QPushButton::clicked, this,
            &DashboardDeleteAccountDialog::deleteAccount);
    connect(cancelButton_, &QPushButton::clicked, this,
            [this] { model_.dismissDeleteConfirmation(); });
    connect(closeButton_, &QPushButton::clicked, this,
            [this] { model_.dismissDeleteConfirmation(); });
    widgets::Localization::shared().track(this, [this] {
        title_->setText(localized("account.delete.title"));
        closeButton_->setAccessibleName(localized("account.delete.close"));
        description_->setText(localized("account.delete.description"));
        prompt_->setText(localized("account.delete.prompt"));
        cancelButton_->setText(localized("account.settings.cancel"));
        refresh();
    });
    field_->setFocus();
}

void DashboardDeleteAccountDialog::deleteAccount() {
    if (model_.isAuthenticated() && model_.canDelete()) {
        model_.deleteAccount(onDeleted_);
    }
}

void DashboardDeleteAccountDialog::refresh() {
    const DashboardSettingsDeletePhase& phase = model_.deletePhase();
    const bool deleting = phase.kind == DeleteKind::deleting;
    name_->setText(QString::fromStdString(model_.visibleDisplayName()));
    email_->setText(QString::fromStdString(model_.email()));
    email_->setVisible(!model_.email().empty());
    field_->setPlaceholderText(QString::fromStdString(model_.expectedDeletePhrase()));
    if (field_->text().toStdString() != model_.deleteConfirmationPhrase()) {
        field_->setText(QString::fromStdString(model_.deleteConfirmationPhrase()));
    }
    field_->setEnabled(!deleting);
    const bool invalid = !model_.deleteConfirmationPhrase().empty() && !model_.canDelete();
    field_->setStyleSheet(
        invalid
            ? QString("border-color: %1;").arg(styleSheetColor(widgets::Palette::dashboardDanger()))
            : QString());
    failure_->setVisible(phase.kind == DeleteKind::failed);
    failure_->setText(widgets::localizedSentence(phase.message));
    closeButton_->setEnabled(!deleting);
    cancelButton_->setEnabled(!deleting);
    deleteButton_->setText(
        localized(deleting ? "account.delete.deleting" : "account.delete.delete"));
    const bool enabled = model_.isAuthenticated() && model_.canDelete();
    deleteButton_->setEnabled(enabled);
    const bool live = enabled || deleting;
    deleteButton_->setStyleSheet(
        QString("QPushButton { color: %1; background: %2; border-radius: 8px; padding: 0 14px; }")
            .arg(live ? QString("white")
                      : styleSheetColor(widgets::Palette::dashboardTextSecondary()),
                 live ? styleSheetColor(widgets::Palette::dashboardDanger())
                      : styleSheetColor(widgets::Palette::dashboardCardFooter())));
    setVisible(model_.isAuthenticated() && model_.showsDeleteConfirmation());
}

void DashboardDeleteAccountDialog::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 71));  // black at 28 %
}

void DashboardDeleteAccountDialog::mousePressEvent(QMouseEvent* event) {
    if (!card_->geometry().contains(event->pos())) {
        model_.dismissDeleteConfirmation();
    }
}

void DashboardDeleteAccountDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        model_.dismissDeleteConfirmation();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool DashboardDeleteAccountDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace mirel::account
