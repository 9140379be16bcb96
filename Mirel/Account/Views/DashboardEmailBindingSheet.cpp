/*
 * Builds the e-mail binding dialog and keeps it in step with the account model, which holds the
 * address, the code, the challenge and the phase. Edits and clicks are passed to the model, and
 * its changed signal leads back to refresh(), which copies the state into the widgets. A
 * one-second timer runs refresh() as well, so the resend countdown moves while the model stands
 * still. The sheet closes when refresh() finds that the model no longer shows the binding, or
 * through reject() when no request is running.
 */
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
#include "Mirel/Widgets/Icons.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Typography.h"
#include "Mirel/Widgets/WidgetsAccessibility.h"

namespace mirel::account {

namespace {

using widgets::localized;
using Phase = DashboardSettingsConnectionPhase::Kind;

// The numeric characters of a typed code, at most six (full-width digits count too).
QString codeDigits(const QString& typed) {
    // Other characters are dropped and the scan goes on, so "12a3 4567" gives "123456". Digits are
    // kept as typed: a full-width digit is not turned into its ASCII form.
    QString digits;
    for (const QChar character : typed) {
        if (character.isNumber() && digits.size() < 6) {
            digits.append(character);
        }
    }
    return digits;
}

}  // namespace

// Keeps a reference to the model, which must therefore outlive the sheet. The widgets are built
// first, then the signals connected, then the localized texts registered, because the tracked
// function and refresh() use the label, field and button pointers without checking them.
DashboardEmailBindingSheet::DashboardEmailBindingSheet(DashboardSettingsAccountModel& model,
                                                       QWidget* parent)
    : QDialog(parent), model_(model) {
    setFixedWidth(430);
    // HexRgb writes "#rrggbb" and so leaves out any alpha; colours that need transparency go
    // through `faded` below.
    const auto color = [](const QColor& value) { return value.name(QColor::HexRgb); };
    setStyleSheet(QString("QDialog { background: %1; } QLineEdit { background: white; border: "
                          "1px solid %2; border-radius: 8px; padding: 8px; }")
                      .arg(color(widgets::Palette::dashboardCardFooter()),
                           color(widgets::Palette::dashboardBorder())));
    title_ = new QLabel(this);
    title_->setTextFormat(Qt::PlainText);
    title_->setFont(widgets::DashboardTypography::font(18, QFont::DemiBold));
    subtitle_ = new QLabel(this);
    subtitle_->setTextFormat(Qt::PlainText);
    subtitle_->setFont(widgets::DashboardTypography::font(11));
    subtitle_->setStyleSheet(
        QString("color: %1;")
            .arg(color(widgets::Palette::messageText(widgets::Appearance::light))));
    emailLabel_ = new QLabel(this);
    emailLabel_->setTextFormat(Qt::PlainText);
    emailLabel_->setFont(widgets::DashboardTypography::font(11, QFont::Medium));
    emailField_ = new QLineEdit(this);
    emailField_->setPlaceholderText(widgets::localized("account.bindEmail.addressPlaceholder"));
    codeLabel_ = new QLabel(this);
    codeLabel_->setTextFormat(Qt::PlainText);
    codeLabel_->setFont(widgets::DashboardTypography::font(11, QFont::Medium));
    codeField_ = new QLineEdit(this);
    emailField_->setFont(widgets::DashboardTypography::font(12));
    codeField_->setFont(widgets::DashboardTypography::font(12));
    // The failure banner: a warning sign and the model's message, at most two lines.
    errorBanner_ = new QWidget(this);
    // The style sheet selects the banner by this name, so its background and radius do not spread
    // to the icon and label inside.
    errorBanner_->setObjectName("emailBindingError");
    errorBanner_->setAttribute(Qt::WA_StyledBackground);
    errorBanner_->setMinimumHeight(34);
    errorBanner_->setStyleSheet(
        QString("#emailBindingError { background: %1; border-radius: 8px; }")
            .arg(color(widgets::Palette::dashboardDangerSoft())));
    auto* errorIcon = new QLabel(errorBanner_);
    widgets::markAccessibleHidden(errorIcon);
    errorIcon->setPixmap(
        widgets::Icons::icon("exclamationmark.circle.fill", widgets::Palette::dashboardDanger())
            .pixmap(QSize(12, 12)));
    errorLabel_ = new QLabel(errorBanner_);
    // The message comes from the model; as plain text, any markup in it is shown literally instead
    // of being interpreted.
    errorLabel_->setTextFormat(Qt::PlainText);
    errorLabel_->setWordWrap(true);
    errorLabel_->setFont(widgets::DashboardTypography::font(10));
    // Must follow setFont(), since the limit is taken from the label's current font: a line
    // spacing of 13 gives a height of 26.
    errorLabel_->setMaximumHeight(errorLabel_->fontMetrics().lineSpacing() * 2);
    errorLabel_->setStyleSheet(QString("color: %1; background: transparent;")
                                   .arg(color(widgets::Palette::dashboardDanger())));
    auto* errorRow = new QHBoxLayout(errorBanner_);
    errorRow->setContentsMargins(10, 6, 10, 6);
    errorRow->setSpacing(7);
    errorRow->addWidget(errorIcon, 0, Qt::AlignVCenter);
    errorRow->addWidget(errorLabel_, 1, Qt::AlignVCenter);

    cancelButton_ = new QPushButton(this);
    sendButton_ = new QPushButton(this);
    confirmButton_ = new QPushButton(this);
    // No button answers Return and the fields have no submit action: a code is confirmed only
    // by pressing Confirm.
    for (QPushButton* button : {cancelButton_, sendButton_, confirmButton_}) {
        // Push buttons in a QDialog are auto-default unless told otherwise, and Return in a field
        // would then click one of them.
        button->setAutoDefault(false);
        button->setDefault(false);
        button->setFixedHeight(34);
    }
    cancelButton_->setFont(widgets::DashboardTypography::font(11));
    sendButton_->setFont(widgets::DashboardTypography::font(11));
    confirmButton_->setFont(widgets::DashboardTypography::font(11, QFont::DemiBold));
    // Send on white, Confirm on the primary colour; disabled they fade to half and 45 %.
    const QColor primary = widgets::Palette::dashboardTextPrimary();
    // Scales the colour's own alpha rather than replacing it, so a colour at 0.8 faded by 0.5 ends
    // near 0.4.
    const auto faded = [](QColor value, qreal opacity) {
        value.setAlphaF(value.alphaF() * opacity);
        return QString("rgba(%1, %2, %3, %4)")
            .arg(value.red())
            .arg(value.green())
            .arg(value.blue())
            .arg(value.alphaF());
    };
    sendButton_->setStyleSheet(
        QString("QPushButton { background: white; color: %1; border-radius: 8px; padding: 0 11px; }"
                " QPushButton:disabled { background: %2; color: %3; }")
            .arg(color(primary), faded(Qt::white, 0.5), faded(primary, 0.5)));
    // Cancel is a plain label with the hover wash only.
    cancelButton_->setStyleSheet(
        QString("QPushButton { background: transparent; border: none; color: %1; "
                "padding: 0 11px; } QPushButton:disabled { color: %2; }")
            .arg(color(primary), faded(primary, 0.5)));
    confirmButton_->setStyleSheet(
        QString("QPushButton { background: %1; color: white; border-radius: 8px; padding: 0 13px; }"
                " QPushButton:disabled { background: %2; color: %3; }")
            .arg(color(primary), faded(primary, 0.45), faded(Qt::white, 0.45)));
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
    // Blocks 18 apart; the header's lines 5 apart, a label 8 above its field.
    const auto block = [](int spacing) {
        auto* layout = new QVBoxLayout();
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(spacing);
        return layout;
    };
    auto* header = block(5);
    header->addWidget(title_);
    header->addWidget(subtitle_);
    auto* emailBlock = block(8);
    emailBlock->addWidget(emailLabel_);
    emailBlock->addWidget(emailField_);
    // The code's label and field share a real widget, not just a layout like the address, so that
    // refresh() can hide both in one call and the column closes the gap.
    codeBlock_ = new QWidget(this);
    auto* codeColumn = block(8);
    codeBlock_->setLayout(codeColumn);
    codeLabel_->setParent(codeBlock_);
    codeField_->setParent(codeBlock_);
    codeColumn->addWidget(codeLabel_);
    codeColumn->addWidget(codeField_);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(18);
    column->addLayout(header);
    column->addLayout(emailBlock);
    column->addWidget(codeBlock_);
    column->addWidget(errorBanner_);
    column->addLayout(buttons);

    // Besides moving the countdown, the tick enables Send once the wait is over, a moment for
    // which no signal of the model is relied on.
    clock_ = new QTimer(this);
    clock_->start(1000);
    connect(clock_, &QTimer::timeout, this, &DashboardEmailBindingSheet::refresh);
    connect(&model_, &DashboardSettingsAccountModel::changed, this,
            &DashboardEmailBindingSheet::refresh);
    // textEdited fires for the person's edits but not for setText(), so the texts that refresh()
    // writes are not sent back to the model.
    connect(emailField_, &QLineEdit::textEdited, this,
            [this](const QString& text) { model_.setBindingEmail(text.toStdString()); });
    connect(codeField_, &QLineEdit::textEdited, this, [this](const QString& text) {
        const QString digits = codeDigits(text);
        // Rewrites the field only when something was filtered out, because setText() moves the
        // cursor to the end. The model receives the filtered digits in either case.
        if (digits != text) {
            codeField_->setText(digits);
        }
        model_.setBindingEmailCode(digits.toStdString());
    });
    connect(sendButton_, &QPushButton::clicked, this, [this] { model_.sendBindingEmailCode(); });
    connect(confirmButton_, &QPushButton::clicked, this, [this] { model_.bindEmail(); });
    // Cancel only informs the model; the window itself closes in refresh() once
    // showsEmailBinding() is false.
    connect(cancelButton_, &QPushButton::clicked, this, [this] { model_.dismissEmailBinding(); });
    widgets::Localization::shared().track(this, [this] {
        title_->setText(localized("account.bindEmail.title"));
        // The sheet, a dialog, is named by its title, each field by its label, the code's block
        // as its field is.
        setAccessibleName(title_->text());
        emailField_->setAccessibleName(localized("account.bindEmail.address"));
        codeField_->setAccessibleName(localized("account.bindEmail.code"));
        codeBlock_->setAccessibleName(localized("account.bindEmail.code"));
        errorBanner_->setAccessibleName(localized("account.bindEmail.failureAccessibilityLabel"));
        subtitle_->setText(localized("account.bindEmail.subtitle"));
        emailLabel_->setText(localized("account.bindEmail.address"));
        codeLabel_->setText(localized("account.bindEmail.code"));
        codeField_->setPlaceholderText(localized("account.bindEmail.codePlaceholder"));
        cancelButton_->setText(localized("account.settings.cancel"));
        // The texts of Send and Confirm depend on the phase and the countdown, so refresh() sets
        // them again in the current language.
        refresh();
    });
    // With a challenge already open, refresh() disables the address field, so the code is the one
    // field left to type in.
    if (model_.emailBindingChallenge()) {
        codeField_->setFocus();
    } else {
        emailField_->setFocus();
    }
}

// Rounds up so that 0 means the wait is really over: 29.2 seconds left gives 30 and 0.3 gives 1.
// Without a challenge, without a resend time or with that time past, the result is 0. The caller
// passes the time in, so the result depends only on it and the model.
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
        // Returning before QDialog::reject() is what keeps the window open.
        return;
    }
    model_.dismissEmailBinding();
    QDialog::reject();
}

// Brings every state-dependent widget in line with the model. It runs on each tick and each model
// change, so it has to be repeatable and must not disturb someone who is typing.
void DashboardEmailBindingSheet::refresh() {
    const DashboardSettingsConnectionPhase& phase = model_.connectionPhase();
    const bool busy = phase.isBusy();
    const bool hasChallenge = model_.emailBindingChallenge().has_value();
    // Written only on a difference: an unconditional setText() would throw the cursor to the end
    // every second. The same holds for the code below.
    if (emailField_->text().toStdString() != model_.bindingEmail()) {
        emailField_->setText(QString::fromStdString(model_.bindingEmail()));
    }
    if (codeField_->text().toStdString() != model_.bindingEmailCode()) {
        codeField_->setText(QString::fromStdString(model_.bindingEmailCode()));
    }
    // Once a challenge exists the address is locked, so it cannot drift from the one the code was
    // requested for.
    emailField_->setEnabled(!hasChallenge && !busy);
    codeBlock_->setVisible(hasChallenge);
    codeField_->setEnabled(!busy);
    errorBanner_->setVisible(phase.kind == Phase::failed);
    errorLabel_->setText(widgets::localizedSentence(phase.message));
    cancelButton_->setEnabled(!busy);

    const int remaining = resendRemaining(std::chrono::system_clock::now());
    // The order matters: a running request is announced first, then a remaining wait, and only
    // then the plain label, which depends on whether a code was already sent.
    if (phase.kind == Phase::sendingEmailCode) {
        sendButton_->setText(localized("account.bindEmail.sending"));
    } else if (remaining > 0) {
        sendButton_->setText(localized("account.bindEmail.resendIn", {{"seconds", remaining}}));
    } else {
        sendButton_->setText(
            localized(hasChallenge ? "account.bindEmail.resend" : "account.bindEmail.sendCode"));
    }
    // Spaces and newlines around the address are ignored for this test only; the field and the
    // model keep the text as typed.
    const std::string email = support::trimmingWhitespaceAndNewlines(model_.bindingEmail());
    const bool canSend = remaining == 0 && email.find('@') != std::string::npos &&
                         email.find('.') != std::string::npos;
    sendButton_->setEnabled(canSend && !busy);
    confirmButton_->setVisible(hasChallenge);
    confirmButton_->setText(localized(phase.kind == Phase::bindingEmail
                                          ? "account.bindEmail.binding"
                                          : "account.bindEmail.confirm"));
    // Counts characters through QString, because the model's string is UTF-8: six full-width
    // digits take 18 bytes there but still count as 6.
    confirmButton_->setEnabled(QString::fromStdString(model_.bindingEmailCode()).size() == 6 &&
                               !busy);
    // The visibility test keeps a tick or model change from finishing a dialog that is not on
    // screen. Cancelling can lead here too, so the Accepted result alone does not say that an
    // address was bound.
    if (!model_.showsEmailBinding() && isVisible()) {
        QDialog::accept();
    }
}

}  // namespace mirel::account
