#include "Mirel/Account/Views/DashboardEmailBindingSheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

#include "Mirel/Account/Models/DashboardSettingsAccountModel.h"
#include "Mirel/Support/UnicodeText.h"
#include "Mirel/Widgets/DashboardButtonHover.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Typography.h"

namespace mirel::account {

namespace {

using widgets::localized;
using Phase = DashboardSettingsConnectionPhase::Kind;

// The numeric characters of a typed code, at most six (full-width digits count too).
QString codeDigits(const QString& typed) {
    QString digits;
    for (const QChar character : typed) {
        if (character.isNumber() && digits.size() < 6) {
            digits.append(character);
        }
    }
    return digits;
}

}  // namespace

DashboardEmailBindingSheet::DashboardEmailBindingSheet(DashboardSettingsAccountModel& model,
                                                       QWidget* parent)
    : QDialog(parent), model_(model) {
    setFixedWidth(430);
    const auto color = [](const QColor& value) { return value.name(QColor::HexRgb); };
    setStyleSheet(QString("QDialog { background: %1; } QLineEdit { background: white; border: "
                          "1px solid %2; border-radius: 8px; padding: 8px; }")
                      .arg(color(widgets::Palette::dashboardCardFooter()),
                           color(widgets::Palette::dashboardBorder())));
    title_ = new QLabel(this);
    title_->setTextFormat(Qt::PlainText);
    title_->setFont(widgets::Typography::font(18, QFont::DemiBold));
    subtitle_ = new QLabel(this);
    subtitle_->setTextFormat(Qt::PlainText);
    subtitle_->setFont(widgets::Typography::font(11));
    subtitle_->setStyleSheet(
        QString("color: %1;").arg(color(widgets::Palette::dashboardTextSecondary())));
    emailLabel_ = new QLabel(this);
    emailLabel_->setTextFormat(Qt::PlainText);
    emailLabel_->setFont(widgets::Typography::font(11, QFont::Medium));
    emailField_ = new QLineEdit(this);
    emailField_->setPlaceholderText(widgets::localized("account.bindEmail.addressPlaceholder"));
    codeLabel_ = new QLabel(this);
    codeLabel_->setTextFormat(Qt::PlainText);
    codeLabel_->setFont(widgets::Typography::font(11, QFont::Medium));
    codeField_ = new QLineEdit(this);
    errorLabel_ = new QLabel(this);
    errorLabel_->setTextFormat(Qt::PlainText);
    errorLabel_->setWordWrap(true);
    errorLabel_->setStyleSheet(QString("color: %1; background: %2; border-radius: 8px; "
                                       "padding: 8px 10px;")
                                   .arg(color(widgets::Palette::dashboardDanger()),
                                        color(widgets::Palette::dashboardDangerSoft())));
    cancelButton_ = new QPushButton(this);
    sendButton_ = new QPushButton(this);
    confirmButton_ = new QPushButton(this);
    confirmButton_->setDefault(true);
    widgets::applyDashboardPlainButtonStyle(*cancelButton_, 8,
                                            widgets::DashboardButtonHoverTone::standard);
    widgets::applyDashboardPlainButtonStyle(*sendButton_, 8,
                                            widgets::DashboardButtonHoverTone::standard);
    widgets::applyDashboardPlainButtonStyle(*confirmButton_, 8,
                                            widgets::DashboardButtonHoverTone::inverted);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(10);
    buttons->addWidget(cancelButton_);
    buttons->addStretch();
    buttons->addWidget(sendButton_);
    buttons->addWidget(confirmButton_);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(8);
    column->addWidget(title_);
    column->addWidget(subtitle_);
    column->addSpacing(10);
    column->addWidget(emailLabel_);
    column->addWidget(emailField_);
    column->addWidget(codeLabel_);
    column->addWidget(codeField_);
    column->addWidget(errorLabel_);
    column->addSpacing(10);
    column->addLayout(buttons);

    clock_ = new QTimer(this);
    clock_->start(1000);
    connect(clock_, &QTimer::timeout, this, &DashboardEmailBindingSheet::refresh);
    connect(&model_, &DashboardSettingsAccountModel::changed, this,
            &DashboardEmailBindingSheet::refresh);
    connect(emailField_, &QLineEdit::textEdited, this,
            [this](const QString& text) { model_.setBindingEmail(text.toStdString()); });
    connect(codeField_, &QLineEdit::textEdited, this, [this](const QString& text) {
        const QString digits = codeDigits(text);
        if (digits != text) {
            codeField_->setText(digits);
        }
        model_.setBindingEmailCode(digits.toStdString());
    });
    connect(sendButton_, &QPushButton::clicked, this, [this] { model_.sendBindingEmailCode(); });
    connect(confirmButton_, &QPushButton::clicked, this, [this] { model_.bindEmail(); });
    connect(cancelButton_, &QPushButton::clicked, this, [this] { model_.dismissEmailBinding(); });
    widgets::Localization::shared().track(this, [this] {
        title_->setText(localized("account.bindEmail.title"));
        subtitle_->setText(localized("account.bindEmail.subtitle"));
        emailLabel_->setText(localized("account.bindEmail.address"));
        codeLabel_->setText(localized("account.bindEmail.code"));
        codeField_->setPlaceholderText(localized("account.bindEmail.codePlaceholder"));
        cancelButton_->setText(localized("account.settings.cancel"));
        refresh();
    });
    if (model_.emailBindingChallenge()) {
        codeField_->setFocus();
    } else {
        emailField_->setFocus();
    }
}

int DashboardEmailBindingSheet::resendRemaining(std::chrono::system_clock::time_point now) const {
    const auto& challenge = model_.emailBindingChallenge();
    if (!challenge || !challenge->resendAvailableAt) {
        return 0;
    }
    const double seconds =
        std::chrono::duration<double>(*challenge->resendAvailableAt - now).count();
    return seconds > 0 ? static_cast<int>(std::ceil(seconds)) : 0;
}

void DashboardEmailBindingSheet::reject() {
    // Escape and the window's close: refused while a request runs, as the model refuses.
    if (model_.connectionPhase().isBusy()) {
        return;
    }
    model_.dismissEmailBinding();
    QDialog::reject();
}

void DashboardEmailBindingSheet::refresh() {
    const DashboardSettingsConnectionPhase& phase = model_.connectionPhase();
    const bool busy = phase.isBusy();
    const bool hasChallenge = model_.emailBindingChallenge().has_value();
    if (emailField_->text().toStdString() != model_.bindingEmail()) {
        emailField_->setText(QString::fromStdString(model_.bindingEmail()));
    }
    if (codeField_->text().toStdString() != model_.bindingEmailCode()) {
        codeField_->setText(QString::fromStdString(model_.bindingEmailCode()));
    }
    emailField_->setEnabled(!hasChallenge && !busy);
    codeLabel_->setVisible(hasChallenge);
    codeField_->setVisible(hasChallenge);
    codeField_->setEnabled(!busy);
    errorLabel_->setVisible(phase.kind == Phase::failed);
    errorLabel_->setText(widgets::localizedSentence(phase.message));
    cancelButton_->setEnabled(!busy);

    const int remaining = resendRemaining(std::chrono::system_clock::now());
    if (phase.kind == Phase::sendingEmailCode) {
        sendButton_->setText(localized("account.bindEmail.sending"));
    } else if (remaining > 0) {
        sendButton_->setText(localized("account.bindEmail.resendIn", {{"seconds", remaining}}));
    } else {
        sendButton_->setText(
            localized(hasChallenge ? "account.bindEmail.resend" : "account.bindEmail.sendCode"));
    }
    const std::string email = support::trimmingWhitespaceAndNewlines(model_.bindingEmail());
    const bool canSend = remaining == 0 && email.find('@') != std::string::npos &&
                         email.find('.') != std::string::npos;
    sendButton_->setEnabled(canSend && !busy);
    confirmButton_->setVisible(hasChallenge);
    confirmButton_->setText(localized(phase.kind == Phase::bindingEmail
                                          ? "account.bindEmail.binding"
                                          : "account.bindEmail.confirm"));
    confirmButton_->setEnabled(QString::fromStdString(model_.bindingEmailCode()).size() == 6 &&
                               !busy);
    if (!model_.showsEmailBinding() && isVisible()) {
        QDialog::accept();
    }
}

}  // namespace mirel::account
