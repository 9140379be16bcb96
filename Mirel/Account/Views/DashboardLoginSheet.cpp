#include "Mirel/Account/Views/DashboardLoginSheet.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>
#include <cmath>

#include "Mirel/Account/Models/DashboardAccountModel.h"
#include "Mirel/Account/Views/AccountStyleSheetColor.h"
#include "Mirel/Account/Views/DashboardWechatLoginPanel.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Typography.h"

namespace mirel::account {

namespace {

using widgets::localized;

}  // namespace

DashboardLoginSheet::DashboardLoginSheet(DashboardAccountModel& model, QWidget* parent)
    : QWidget(parent), model_(model) {
    setObjectName("DashboardLoginSheet");
    setFixedSize(480, 620);
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(
        QString("#DashboardLoginSheet { background: %1; border-radius: 24px; }"
                "QLineEdit { background: %2; border: 1px solid %3; border-radius: 9px;"
                " padding: 0 12px; min-height: 44px; color: %4; }"
                "QPushButton#primary { background: %5; color: white; border: none;"
                " border-radius: 12px; min-height: 46px; }"
                "QPushButton#primary:disabled { background: %6; }"
                "QPushButton#agreementAccept { background: %5; color: white; border: none;"
                " border-radius: 9px; min-height: 32px; padding: 0 14px; }"
                "QPushButton#agreementCancel { background: %7; color: %4;"
                " border: 1px solid %3; border-radius: 9px; min-height: 30px;"
                " padding: 0 14px; }")
            .arg(styleSheetColor(widgets::Palette::dashboardBackground()),
                 styleSheetColor(widgets::Palette::dashboardCardFooter()),
                 styleSheetColor(widgets::Palette::dashboardBorder()),
                 styleSheetColor(widgets::Palette::dashboardTextPrimary()),
                 styleSheetColor(widgets::Palette::dashboardBlue()),
                 styleSheetColor(widgets::Palette::dashboardTextTertiary()),
                 styleSheetColor(widgets::Palette::dashboardCard())));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 24, 40, 28);
    layout->setSpacing(10);

    auto* header = new QHBoxLayout;
    header->addStretch();
    closeButton_ = new QPushButton(this);
    closeButton_->setFlat(true);
    closeButton_->setCursor(Qt::PointingHandCursor);
    header->addWidget(closeButton_);
    layout->addLayout(header);

    brand_ = new QLabel(this);
    brand_->setFont(widgets::Typography::font(30, QFont::DemiBold));
    layout->addWidget(brand_);
    subtitle_ = new QLabel(this);
    subtitle_->setWordWrap(true);
    subtitle_->setFont(widgets::Typography::font(13));
    layout->addWidget(subtitle_);
    layout->addSpacing(24);

    auto* emailRow = new QHBoxLayout;
    emailLabel_ = new QLabel(this);
    emailHint_ = new QLabel(this);
    emailRow->addWidget(emailLabel_);
    emailRow->addStretch();
    emailRow->addWidget(emailHint_);
    layout->addLayout(emailRow);
    emailField_ = new QLineEdit(this);
    emailField_->setMaxLength(128);
    layout->addWidget(emailField_);

    codeLabel_ = new QLabel(this);
    layout->addWidget(codeLabel_);
    codeField_ = new QLineEdit(this);
    codeField_->setMaxLength(6);
    codeField_->setValidator(
        new QRegularExpressionValidator(QRegularExpression("\\d{0,6}"), codeField_));
    layout->addWidget(codeField_);
    layout->addSpacing(8);

    primaryButton_ = new QPushButton(this);
    primaryButton_->setObjectName("primary");
    primaryButton_->setCursor(Qt::PointingHandCursor);
    layout->addWidget(primaryButton_);

    failureLabel_ = new QLabel(this);
    failureLabel_->setTextFormat(Qt::PlainText);
    failureLabel_->setWordWrap(true);
    failureLabel_->setStyleSheet(
        QString("color: %1;").arg(styleSheetColor(widgets::Palette::dashboardDanger())));
    layout->addWidget(failureLabel_);
    wechatButton_ = new QPushButton(this);
    wechatButton_->setFlat(true);
    wechatButton_->setCursor(Qt::PointingHandCursor);
    wechatButton_->setStyleSheet(
        QString("color: %1;").arg(styleSheetColor(widgets::Palette::dashboardBlue())));
    layout->addWidget(wechatButton_, 0, Qt::AlignHCenter);
    wechatLayout_ = layout;
    layout->addStretch();

    agreementPrompt_ = new QWidget(this);
    auto* promptLayout = new QVBoxLayout(agreementPrompt_);
    promptLayout->setContentsMargins(0, 0, 0, 0);
    agreementText_ = new QLabel(agreementPrompt_);
    agreementText_->setWordWrap(true);
    promptLayout->addWidget(agreementText_);
    auto* promptButtons = new QHBoxLayout;
    agreementCancel_ = new QPushButton(agreementPrompt_);
    agreementAccept_ = new QPushButton(agreementPrompt_);
    agreementCancel_->setObjectName("agreementCancel");
    agreementAccept_->setObjectName("agreementAccept");
    agreementCancel_->setCursor(Qt::PointingHandCursor);
    agreementAccept_->setCursor(Qt::PointingHandCursor);
    promptButtons->addStretch();
    promptButtons->addWidget(agreementCancel_);
    promptButtons->addWidget(agreementAccept_);
    promptLayout->addLayout(promptButtons);
    agreementPrompt_->hide();
    layout->addWidget(agreementPrompt_);

    // The box carries no text of its own: a check box cannot wrap, and the agreement is longer
    // than the card is wide in some languages. The wrapped label beside it toggles it as the
    // box's own text would.
    auto* agreementRow = new QHBoxLayout;
    agreementRow->setSpacing(6);
    agreementBox_ = new QCheckBox(this);
    agreementRow->addWidget(agreementBox_, 0, Qt::AlignTop);
    agreementLabel_ = new QLabel(this);
    agreementLabel_->setWordWrap(true);
    agreementLabel_->setCursor(Qt::PointingHandCursor);
    agreementLabel_->installEventFilter(this);
    agreementRow->addWidget(agreementLabel_, 1);
    layout->addLayout(agreementRow);

    clock_ = new QTimer(this);
    clock_->setInterval(1000);
    connect(clock_, &QTimer::timeout, this, &DashboardLoginSheet::refresh);
    clock_->start();

    connect(&model_, &DashboardAccountModel::changed, this, &DashboardLoginSheet::refresh);
    connect(&widgets::Localization::shared(), &widgets::Localization::languageChanged, this,
            &DashboardLoginSheet::retranslate);
    connect(codeField_, &QLineEdit::textChanged, this, &DashboardLoginSheet::refresh);
    connect(emailField_, &QLineEdit::textChanged, this, &DashboardLoginSheet::refresh);
    connect(primaryButton_, &QPushButton::clicked, this, &DashboardLoginSheet::primaryAction);
    connect(emailField_, &QLineEdit::returnPressed, this, &DashboardLoginSheet::primaryAction);
    connect(codeField_, &QLineEdit::returnPressed, this, &DashboardLoginSheet::primaryAction);
    connect(closeButton_, &QPushButton::clicked, this, [this] { model_.loginSheetClosed(); });
    connect(agreementAccept_, &QPushButton::clicked, this, [this] {
        agreementBox_->setChecked(true);
        agreementPrompt_->hide();
        if (wechatMode_) {
            completeWechatIfAgreed();
        } else {
            performPrimaryAction();
        }
    });
    connect(wechatButton_, &QPushButton::clicked, this, [this] { setWechatMode(true); });
    connect(agreementCancel_, &QPushButton::clicked, this, [this] {
        agreementPrompt_->hide();
        emailField_->setFocus();
        refresh();
    });
    if (model_.verificationChallenge()) {
        emailField_->setText(QString::fromStdString(model_.verificationChallenge()->email));
    }
    retranslate();
}

DashboardLoginSheet::Phase DashboardLoginSheet::phase() const {
    if (model_.isPerformingAction() &&
        model_.activeActionKind() == DashboardAccountActionKind::login) {
        return Phase::verifying;
    }
    if (!model_.verificationChallenge()) {
        return Phase::requestCode;
    }
    return codeField_->text().isEmpty() ? Phase::codeSent : Phase::enteringCode;
}

int DashboardLoginSheet::resendSecondsRemaining() const {
    const auto& challenge = model_.verificationChallenge();
    std::optional<AccountTime> until;
    if (challenge && challenge->resendAvailableAt) {
        until = challenge->resendAvailableAt;
    }
    if (!until) {
        return 0;
    }
    const double seconds =
        std::chrono::duration<double>(*until - std::chrono::system_clock::now()).count();
    return seconds > 0 ? static_cast<int>(std::ceil(seconds)) : 0;
}

void DashboardLoginSheet::retranslate() {
    brand_->setText(localized("account.login.productName"));
    emailLabel_->setText(localized("account.login.email"));
    emailHint_->setText(localized("account.login.emailHint"));
    emailField_->setPlaceholderText(localized("account.login.emailPlaceholder"));
    codeLabel_->setText(localized("account.login.code"));
    codeField_->setPlaceholderText(localized("account.login.codePlaceholder"));
    closeButton_->setText(localized("account.login.close"));
    agreementLabel_->setText(localized("account.login.agreement"));
    agreementBox_->setAccessibleName(agreementLabel_->text());
    agreementText_->setText(localized("account.login.agreementPrompt"));
    agreementAccept_->setText(localized("account.login.agreementAccept"));
    agreementCancel_->setText(localized("account.login.agreementCancel"));
    wechatButton_->setText(localized("account.wechat.signIn"));
    refresh();
}

bool DashboardLoginSheet::eventFilter(QObject* watched, QEvent* event) {
    if (watched == agreementLabel_ && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
        agreementBox_->isEnabled() &&
        agreementLabel_->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint())) {
        agreementBox_->click();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void DashboardLoginSheet::setWechatMode(bool wechat) {
    if (wechatMode_ == wechat) {
        return;
    }
    wechatMode_ = wechat;
    if (wechat) {
        if (wechatPanel_ == nullptr) {
            wechatPanel_ = new DashboardWechatLoginPanel(
                "account.wechat.useEmail", DashboardWechatNavigationPolicy::forConfiguredService(),
                this);
            wechatLayout_->insertWidget(wechatLayout_->indexOf(failureLabel_), wechatPanel_);
            connect(wechatPanel_, &DashboardWechatLoginPanel::cancelRequested, this, [this] {
                model_.cancelWechatLogin(model_.wechatLoginGeneration());
                setWechatMode(false);
            });
        }
        wechatPanel_->show();
        model_.beginWechatLogin();
    } else if (wechatPanel_ != nullptr) {
        wechatPanel_->hide();
    }
    refresh();
}

void DashboardLoginSheet::completeWechatIfAgreed() {
    if (model_.wechatLoginPhase() != DashboardWechatLoginPhase::waitingForAuthorization) {
        return;
    }
    if (agreementBox_->isChecked()) {
        model_.completeWechatLoginAfterAgreement();
    } else if (agreementPrompt_->isHidden()) {
        agreementPrompt_->show();
    }
}

void DashboardLoginSheet::refresh() {
    // WeChat sign-in: the panel replaces the e-mail form while it runs.
    for (QWidget* widget : std::initializer_list<QWidget*>{emailLabel_, emailHint_, emailField_,
                                                           primaryButton_, wechatButton_}) {
        widget->setVisible(!wechatMode_);
    }
    if (wechatMode_) {
        if (wechatPanel_ != nullptr) {
            wechatPanel_->setChallenge(model_.wechatLoginChallenge());
        }
        codeLabel_->hide();
        codeField_->hide();
        completeWechatIfAgreed();
        if (const auto& failure = model_.failure()) {
            failureLabel_->setText(QString::fromStdString(failure->message));
            failureLabel_->show();
        } else {
            failureLabel_->hide();
        }
        return;
    }
    const Phase current = phase();
    const auto& challenge = model_.verificationChallenge();
    const bool running = model_.isPerformingAction();
    const int wait = resendSecondsRemaining();

    switch (current) {
        case Phase::requestCode:
            subtitle_->setText(localized("account.login.subtitle.requestCode"));
            break;
        case Phase::codeSent:
        case Phase::enteringCode:
            subtitle_->setText(
                localized("account.login.subtitle.codeSent", {{"email", challenge->email}}));
            break;
        case Phase::verifying:
            subtitle_->setText(localized("account.login.subtitle.verifying"));
            break;
    }
    codeLabel_->setVisible(challenge.has_value());
    codeField_->setVisible(challenge.has_value());

    QString title;
    bool enabled = !running;
    if (current == Phase::requestCode) {
        if (running && model_.activeActionKind() == DashboardAccountActionKind::sendEmailCode) {
            title = localized("account.login.sending");
        } else {
            title = localized("account.login.getCode");
        }
        enabled = enabled && !emailField_->text().trimmed().isEmpty();
    } else if (current == Phase::verifying) {
        title = localized("account.login.verifying");
    } else {
        const int missing = 6 - static_cast<int>(codeField_->text().size());
        if (missing > 0) {
            title = current == Phase::codeSent && wait == 0
                        ? localized("account.login.resend")
                        : localized("account.login.digitsLeft", {{"count", missing}});
            enabled = enabled && current == Phase::codeSent && wait == 0;
        } else {
            title = localized("account.login.signIn");
        }
    }
    if (current == Phase::requestCode && wait > 0) {
        title = localized("account.login.tryAgainIn", {{"seconds", wait}});
        enabled = false;
    }
    primaryButton_->setText(title);
    primaryButton_->setEnabled(enabled && agreementPrompt_->isHidden());

    if (const auto& failure = model_.failure()) {
        failureLabel_->setText(QString::fromStdString(failure->message));
        failureLabel_->show();
    } else {
        failureLabel_->clear();
        failureLabel_->hide();
    }
}

void DashboardLoginSheet::primaryAction() {
    if (!agreementPrompt_->isHidden()) {
        return;
    }
    if (!agreementBox_->isChecked()) {
        agreementPrompt_->show();
        refresh();
        return;
    }
    performPrimaryAction();
}

void DashboardLoginSheet::performPrimaryAction() {
    if (model_.isPerformingAction()) {
        return;
    }
    const Phase current = phase();
    if (current == Phase::requestCode || current == Phase::codeSent) {
        if (resendSecondsRemaining() > 0 && current == Phase::codeSent) {
            return;
        }
        model_.setFailure(std::nullopt);
        model_.sendEmailCode(emailField_->text().toStdString());
        codeField_->setFocus();
    } else if (current == Phase::enteringCode && codeField_->text().size() == 6) {
        model_.login(codeField_->text().toStdString());
    }
    refresh();
}

}  // namespace mirel::account
