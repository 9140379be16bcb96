/*
 * Moves the login sheet from state to state as the model changes and the user acts. Requests go
 * out through the model, and their outcome comes back through modelChanged, which compares the
 * model with the seen fields and runs a handler for what differs. An action that needs the
 * agreement waits in pendingAgreementAction_ while the prompt shows, and is then run or dropped.
 * Time can pass in between, so the perform methods test their conditions again. setWechatMode
 * swaps the e-mail and WeChat branches and plays a short entrance effect.
 */
#include "Mirel/Account/Views/DashboardLoginSheet.h"

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QGraphicsEffect>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>
#include "Mirel/Account/Models/DashboardAccountModel.h"
#include "Mirel/Account/Models/DashboardLegalLinks.h"
#include "Mirel/Account/Views/AccountStyleSheetColor.h"
#include "Mirel/Account/Views/DashboardWechatLoginPanel.h"
#include "Mirel/Widgets/Icons.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Motion.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Typography.h"

// The login sheet's behaviour: how it follows the account model and what its buttons, fields and
// the agreement prompt do.
namespace mirel::account {

namespace {

// Draws its widget faded by `progress` and scaled about its centre from 0.985 (progress 0) to 1
// (progress 1): how a branch of the login card enters.
class LoginBranchEntrance final : public QGraphicsEffect {
public:
    explicit LoginBranchEntrance(QObject* parent) : QGraphicsEffect(parent) {}

    void setProgress(qreal progress) {
        progress_ = progress;
        update();
    }

protected:
    // Works on a pixmap of the whole widget, so its children fade and scale as one picture.
    void draw(QPainter* painter) override {
        QPoint offset;
        const QPixmap picture = sourcePixmap(Qt::LogicalCoordinates, &offset);
        if (picture.isNull()) {
            return;
        }
        // At progress 0.5 the scale is 0.9925, so a card 400 units wide is drawn 397 wide.
        const qreal scale = 0.985 + 0.015 * progress_;
        // The device-independent size is in the same logical units as the offset; raw pixels would
        // misplace the centre on a high-density screen.
        const QSizeF size = picture.deviceIndependentSize();
        const QPointF centre = QPointF(offset) + QPointF(size.width() / 2, size.height() / 2);
        painter->save();
        // Multiplies the painter's opacity instead of replacing it, so a fade already in force on
        // the painter still counts.
        painter->setOpacity(painter->opacity() * progress_);
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->translate(centre);
        painter->scale(scale, scale);
        painter->translate(-centre);
        painter->drawPixmap(offset, picture);
        painter->restore();
    }

private:
    // Zero means fully transparent: the widget stays invisible under this effect until the first
    // setProgress.
    qreal progress_ = 0;
};

}  // namespace

// ---- Reactions to the model ----

void DashboardLoginSheet::modelChanged() {
    // Each seen value is stored before its handler runs, so if a handler's call into the model
    // leads back here, the same change is not handled twice.
    const auto& challenge = model_.verificationChallenge();
    const std::optional<std::string> challengeID =
        challenge ? std::optional(challenge->requestID) : std::nullopt;
    if (challengeID != seenChallengeID_) {
        seenChallengeID_ = challengeID;
        handleNewChallenge();
    }
    // Read after the challenge handler, which clears the failure; a failure wiped by a new
    // challenge is therefore not reacted to. Only the step from no failure to a failure runs
    // handleFailure.
    const bool hasFailure = model_.failure().has_value();
    if (hasFailure && !seenFailure_) {
        seenFailure_ = true;
        handleFailure();
    }
    seenFailure_ = model_.failure().has_value();
    if (model_.isAuthenticated() != seenAuthenticated_) {
        seenAuthenticated_ = model_.isAuthenticated();
        if (seenAuthenticated_) {
            clearFocus();
        }
    }
    const int wechatPhase = static_cast<int>(model_.wechatLoginPhase());
    if (wechatPhase != seenWechatPhase_) {
        seenWechatPhase_ = wechatPhase;
        handleWechatLoginPhaseChange();
    }
    refresh();
}

// Starts code entry afresh for a new challenge: the old code, expiry, address edit and rate limit
// belong to the previous one. This is also what ends an address edit after a successful send. When
// the challenge has merely gone, the fields are left as they are.
void DashboardLoginSheet::handleNewChallenge() {
    const auto& challenge = model_.verificationChallenge();
    if (!challenge) {
        return;
    }
    emailField_->setText(QString::fromStdString(challenge->email));
    codeField_->clear();
    hasStartedEnteringCode_ = false;
    isEditingEmail_ = false;
    isExpired_ = false;
    // Brings the sheet's time up to date at once instead of waiting for the next tick.
    currentDate_ = clock_();
    failureSendAvailableAt_.reset();
    model_.setFailure(std::nullopt);
    focusCode();
}

// Failures are shown in the e-mail branch, so the WeChat branch is left first. An expired session
// marks the code expired unless the address is being edited.
void DashboardLoginSheet::handleFailure() {
    const auto& failure = model_.failure();
    if (!failure) {
        return;
    }
    if (wechatMode_) {
        setWechatMode(false);
    }
    if (failure->code == AccountFailure::Code::sessionExpired && !isEditingEmail_) {
        isExpired_ = true;
    } else if (failure->code == AccountFailure::Code::rateLimited) {
        // The wait counts from the sheet's own current time: a retry value of 45 allows sending 45
        // seconds after it, and a missing value counts as 60.
        failureSendAvailableAt_ =
            currentDate_ + std::chrono::seconds(failure->retryAfterSeconds.value_or(60));
    }
}

void DashboardLoginSheet::handleWechatLoginPhaseChange() {
    if (model_.wechatLoginPhase() != DashboardWechatLoginPhase::waitingForAuthorization) {
        return;
    }
    if (agreementBox_->isChecked()) {
        model_.completeWechatLoginAfterAgreement();
    } else {
        showAgreementPrompt(PendingAgreementAction::wechatAuthorization);
    }
}

// The prompt must be hidden as well, so a waiting sign-in is not completed while the question is
// still on screen.
void DashboardLoginSheet::continueWechatLoginWhenAllowed() {
    if (agreementBox_->isChecked() &&
        model_.wechatLoginPhase() == DashboardWechatLoginPhase::waitingForAuthorization &&
        agreementOverlay_->isHidden()) {
        model_.completeWechatLoginAfterAgreement();
    }
}

// ---- Actions ----

void DashboardLoginSheet::primaryAction() {
    // isHidden is tested rather than isVisible because it reflects the prompt's own state even
    // when the sheet itself is not on screen.
    if (!agreementOverlay_->isHidden()) {
        return;
    }
    const Phase current = phase();
    // Only phases that send or submit something need the agreement. Saving an unchanged address
    // merely goes back to the code, and the invalid phase merely clears it.
    const bool gated = current == Phase::requestCode || current == Phase::enteringCode ||
                       current == Phase::expired ||
                       (current == Phase::editingEmail && !emailMatchesChallenge());
    if (gated && !agreementBox_->isChecked()) {
        showAgreementPrompt(PendingAgreementAction::primary);
        return;
    }
    performPrimaryAction();
}

// Reads the phase anew, since it may have changed while the agreement prompt was open.
void DashboardLoginSheet::performPrimaryAction() {
    const bool running = isRunning();
    const int wait = resendSecondsRemaining();
    switch (phase()) {
        case Phase::requestCode:
            if (isSendableEmail(emailField_->text()) && !running && wait == 0) {
                model_.sendEmailCode(emailField_->text().toStdString());
            }
            break;
        case Phase::editingEmail:
            submitEmailEdit();
            break;
        case Phase::enteringCode:
            login();
            break;
        // Keeps the challenge and clears only the wrong code, so the user can try again without a
        // new mail.
        case Phase::invalid:
            codeField_->clear();
            model_.setFailure(std::nullopt);
            focusCode();
            break;
        case Phase::expired:
            if (!running && wait == 0) {
                // Sends to the address the expired code went to, not to whatever the field holds.
                if (const auto& challenge = model_.verificationChallenge()) {
                    model_.setFailure(std::nullopt);
                    model_.sendEmailCode(challenge->email);
                }
            }
            break;
        case Phase::codeSent:
        case Phase::verifying:
            break;
    }
    refresh();
}

void DashboardLoginSheet::login() {
    if (codeField_->text().size() == 6 && !isRunning() && !isExpired_) {
        model_.login(codeField_->text().toStdString());
    }
}

// Serves only the phases with a live code; an expired one is renewed through the primary button.
void DashboardLoginSheet::resendAction() {
    if (!agreementOverlay_->isHidden()) {
        return;
    }
    const Phase current = phase();
    if ((current != Phase::codeSent && current != Phase::enteringCode) ||
        resendSecondsRemaining() > 0) {
        return;
    }
    if (agreementBox_->isChecked()) {
        performResendAction();
    } else {
        showAgreementPrompt(PendingAgreementAction::resend);
    }
}

void DashboardLoginSheet::performResendAction() {
    if (isRunning() || resendSecondsRemaining() > 0) {
        return;
    }
    if (const auto& challenge = model_.verificationChallenge()) {
        model_.setFailure(std::nullopt);
        model_.sendEmailCode(challenge->email);
    }
}

// Editing starts from the challenge's address, so submitting without a change is recognised as a
// cancel.
void DashboardLoginSheet::beginEmailEdit() {
    if (isRunning()) {
        return;
    }
    if (const auto& challenge = model_.verificationChallenge()) {
        emailField_->setText(QString::fromStdString(challenge->email));
    }
    model_.setFailure(std::nullopt);
    isEditingEmail_ = true;
    refresh();
    focusEmail();
}

void DashboardLoginSheet::cancelEmailEdit() {
    if (isRunning()) {
        return;
    }
    if (const auto& challenge = model_.verificationChallenge()) {
        emailField_->setText(QString::fromStdString(challenge->email));
    }
    isEditingEmail_ = false;
    model_.setFailure(std::nullopt);
    refresh();
    // Expiry outlasts the edit, and an expired code cannot be submitted, so the code field gets no
    // focus.
    if (isExpired_) {
        clearFocus();
    } else {
        focusCode();
    }
}

void DashboardLoginSheet::submitEmailEdit() {
    if (isRunning()) {
        return;
    }
    if (emailMatchesChallenge()) {
        cancelEmailEdit();
        return;
    }
    // Editing mode stays on after the send; handleNewChallenge ends it once the new challenge
    // arrives, so a failed send leaves the typed address open for correction.
    if (isSendableEmail(emailField_->text()) && resendSecondsRemaining() == 0) {
        model_.setFailure(std::nullopt);
        model_.sendEmailCode(emailField_->text().toStdString());
    }
}

void DashboardLoginSheet::showAgreementPrompt(PendingAgreementAction action) {
    pendingAgreementAction_ = action;
    clearFocus();
    // The overlay is sized by hand to cover the whole sheet and raised above its siblings, and
    // focus moves to the accept button.
    agreementOverlay_->setGeometry(rect());
    agreementOverlay_->show();
    agreementOverlay_->raise();
    agreementAccept_->setFocus();
    refresh();
}

void DashboardLoginSheet::acceptAgreementAndContinue() {
    // Copied first because the pending action is cleared before the work starts. The overlay is
    // hidden before the box is ticked, as continueWechatLoginWhenAllowed does nothing while it
    // shows.
    const std::optional<PendingAgreementAction> action = pendingAgreementAction_;
    pendingAgreementAction_.reset();
    agreementOverlay_->hide();
    // Ticking the box completes a waiting WeChat sign-in by itself.
    agreementBox_->setChecked(true);
    if (action == PendingAgreementAction::primary) {
        performPrimaryAction();
    } else if (action == PendingAgreementAction::resend) {
        performResendAction();
    } else if (action == PendingAgreementAction::wechatAuthorization) {
        model_.completeWechatLoginAfterAgreement();
    }
    refresh();
}

void DashboardLoginSheet::cancelAgreementPrompt() {
    const std::optional<PendingAgreementAction> action = pendingAgreementAction_;
    pendingAgreementAction_.reset();
    agreementOverlay_->hide();
    // Without the agreement a WeChat sign-in cannot finish, so declining closes the whole sheet;
    // the other actions are just dropped and focus goes back to the field in use.
    if (action == PendingAgreementAction::wechatAuthorization) {
        closeSheet();
        return;
    }
    restoreFocusAfterAgreementPrompt();
    refresh();
}

void DashboardLoginSheet::restoreFocusAfterAgreementPrompt() {
    switch (phase()) {
        case Phase::codeSent:
        case Phase::enteringCode:
            focusCode();
            break;
        case Phase::requestCode:
        case Phase::editingEmail:
            focusEmail();
            break;
        default:
            clearFocus();
            break;
    }
}

// Only tells the model; the sheet does not hide itself here.
void DashboardLoginSheet::closeSheet() {
    model_.loginSheetClosed();
}

void DashboardLoginSheet::startWechat() {
    if (!agreementOverlay_->isHidden() || isRunning()) {
        return;
    }
    clearFocus();
    // The branch is switched before the sign-in begins, so a failure reported at once finds WeChat
    // mode on and handleFailure can switch back.
    setWechatMode(true);
    model_.beginWechatLogin();
}

void DashboardLoginSheet::returnToEmailLogin() {
    setWechatMode(false);
    model_.cancelWechatLogin(model_.wechatLoginGeneration());
    if (model_.verificationChallenge()) {
        focusCode();
    } else {
        focusEmail();
    }
}

void DashboardLoginSheet::fadeIn(QWidget* widget) {
    // A widget holds one graphics effect at a time, so one that already has an effect, such as a
    // fade still running, is left alone.
    if (widgets::Motion::isReduced() || !isVisible() || widget->graphicsEffect() != nullptr) {
        return;
    }
    auto* opacity = new QGraphicsOpacityEffect(widget);
    widget->setGraphicsEffect(opacity);
    auto* fade = new QPropertyAnimation(opacity, "opacity", widget);
    fade->setDuration(200);
    fade->setEasingCurve(QEasingCurve::OutCubic);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    // Removing the effect deletes it and lets a later fadeIn start again.
    connect(fade, &QPropertyAnimation::finished, widget,
            [widget] { widget->setGraphicsEffect(nullptr); });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void DashboardLoginSheet::setWechatMode(bool wechat) {
    if (wechatMode_ == wechat) {
        return;
    }
    wechatMode_ = wechat;
    // The panel is built on first use and afterwards only shown or hidden.
    if (wechat && wechatPanel_ == nullptr) {
        wechatPanel_ = new DashboardWechatLoginPanel(
            "account.wechat.useEmail", DashboardWechatNavigationPolicy::forConfiguredService(),
            this, nullptr, kLoginCardScale);
        contentLayout_->insertWidget(1, wechatPanel_);
        widgets::Localization::shared().track(wechatPanel_, [panel = wechatPanel_] {
            panel->setAccessibleName(widgets::localized("account.wechat.signIn"));
        });
        connect(wechatPanel_, &DashboardWechatLoginPanel::cancelRequested, this,
                &DashboardLoginSheet::returnToEmailLogin);
    }
    if (wechatPanel_ != nullptr) {
        wechatPanel_->setVisible(wechat);
    }
    // The new branch fades in over 0.22 s (at once with reduced motion).
    if (!widgets::Motion::isReduced() && isVisible()) {
        if (modeFade_ == nullptr) {
            auto* entrance = new LoginBranchEntrance(content_);
            content_->setGraphicsEffect(entrance);
            modeFade_ = new QVariantAnimation(this);
            modeFade_->setDuration(220);
            modeFade_->setEasingCurve(QEasingCurve::InOutQuad);
            connect(modeFade_, &QVariantAnimation::valueChanged, entrance,
                    [entrance](const QVariant& value) { entrance->setProgress(value.toReal()); });
            connect(modeFade_, &QVariantAnimation::finished, this, [this] {
                // Deleted later because the animation is still emitting its own signal. Clearing
                // the pointer makes the next switch build a new animation and effect, as removing
                // the effect below destroys the current one.
                modeFade_->deleteLater();
                modeFade_ = nullptr;
                content_->setGraphicsEffect(nullptr);
            });
        }
        // A switch during a running fade restarts the same animation from 0. Stopping it midway
        // does not emit finished, so the effect stays in place.
        modeFade_->stop();
        modeFade_->setStartValue(0.0);
        modeFade_->setEndValue(1.0);
        modeFade_->start();
    }
    refresh();
}

}  // namespace mirel::account
