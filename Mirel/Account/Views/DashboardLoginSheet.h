#pragma once

#include <QPointer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Mirel/Account/Views/DashboardLoginComponents.h"

class QCheckBox;
class QPropertyAnimation;
class QVariantAnimation;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QVBoxLayout;

namespace mirel::account {

class DashboardAccountModel;
class DashboardWechatLoginPanel;

// The sign-in card the dashboard shows while the account model's presented sheet is the login
// sheet: an e-mail address and the six-digit code the service mails (with the phase the e-mail
// sign-in is in, the resend and rate-limit countdowns, the code's expiry and a change of
// address after a code was sent), or the WeChat QR code; and the legal agreement that must be
// accepted before a code is sent or submitted and before a WeChat sign-in completes. The card
// holds only presentation state; everything about the account lives in the model.
class DashboardLoginSheet : public QWidget {
    Q_OBJECT

public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;
    using Phase = DashboardLoginPhase;

    explicit DashboardLoginSheet(DashboardAccountModel& model, QWidget* parent = nullptr);

    Phase phase() const;
    // Whether Get Code may send to the typed address (trimmed, lower-cased: at most 254
    // characters, an "@" after the first character, a "." after it, no white space).
    static bool isSendableEmail(const QString& email);
    // Keeps the first six numeric characters of a typed or pasted code.
    static QString normalizedCode(const QString& code);
    int resendSecondsRemaining() const;

    // Resets the typed values and the agreement and opens on the preferred sign-in method; the
    // sheet runs it whenever it is shown.
    void preparePresentation();
    // One tick of the one-second clock (tests call it with their own time).
    void updateTimers(std::chrono::system_clock::time_point now);
    void setClockForTesting(Clock clock);

    // For tests and the screenshot tool.
    QLineEdit* emailField() const { return emailField_; }
    QLineEdit* codeField() const { return codeField_; }
    DashboardLoginCodeField* codeDisplay() const { return codeDisplay_; }
    QPushButton* primaryButton() const { return primaryButton_; }
    QWidget* verifyingSpinner() const { return spinner_; }
    QPushButton* changeEmailButton() const { return changeEmailButton_; }
    QPushButton* codeStatusButton() const { return codeStatus_; }
    QCheckBox* agreementBox() const { return agreementBox_; }
    QLabel* agreementLabel() const { return agreementLabel_; }
    QWidget* agreementPrompt() const { return agreementOverlay_; }
    QPushButton* agreementAcceptButton() const { return agreementAccept_; }
    QPushButton* agreementCancelButton() const { return agreementCancel_; }
    QLabel* subtitleLabel() const { return subtitle_; }
    // The footer note (the phase's note, a countdown or the model's failure).
    QLabel* failureLabel() const { return noteLabel_; }
    QPushButton* wechatButton() const { return wechatButton_; }
    // Shown while signing in with WeChat (created on first use).
    DashboardWechatLoginPanel* wechatPanel() const { return wechatPanel_; }
    bool isWechatMode() const { return wechatMode_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // While the agreement prompt shows, Tab and Shift+Tab go round its buttons only.
    bool focusNextPrevChild(bool next) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    enum class PendingAgreementAction { primary, resend, wechatAuthorization };

    void modelChanged();
    void refresh();
    void retranslate();
    bool isRunning() const;
    bool emailMatchesChallenge() const;
    bool primaryButtonEnabled() const;
    QString primaryButtonTitle() const;
    void primaryAction();
    void performPrimaryAction();
    void resendAction();
    void performResendAction();
    void showAgreementPrompt(PendingAgreementAction action);
    void acceptAgreementAndContinue();
    void cancelAgreementPrompt();
    void restoreFocusAfterAgreementPrompt();
    void login();
    void beginEmailEdit();
    void cancelEmailEdit();
    void submitEmailEdit();
    void handleNewChallenge();
    void handleFailure();
    void handleWechatLoginPhaseChange();
    void continueWechatLoginWhenAllowed();
    void returnToEmailLogin();
    void startWechat();
    void setWechatMode(bool wechat);
    void closeSheet();
    void focusCode();
    void focusEmail();
    void clearFocus();

    DashboardAccountModel& model_;
    Clock clock_;
    std::chrono::system_clock::time_point currentDate_;
    std::optional<std::chrono::system_clock::time_point> failureSendAvailableAt_;
    bool hasStartedEnteringCode_ = false;
    bool isEditingEmail_ = false;
    bool isExpired_ = false;
    std::optional<PendingAgreementAction> pendingAgreementAction_;
    bool wechatMode_ = false;
    bool refreshing_ = false;
    // What the last model change showed, to react to changes only.
    std::optional<std::string> seenChallengeID_;
    bool seenFailure_ = false;
    int seenWechatPhase_ = 0;
    bool seenAuthenticated_ = false;
    Phase seenPhase_ = Phase::requestCode;

    // Fades a widget in over 0.2 s (not with reduced motion, nor while the sheet is hidden).
    void fadeIn(QWidget* widget);

    QLabel* brandIcon_ = nullptr;
    QLabel* brand_ = nullptr;
    DashboardLoginSpinner* spinner_ = nullptr;
    QWidget* content_ = nullptr;
    QVariantAnimation* modeFade_ = nullptr;
    // The hovered link of the agreement row, if any (a click on it opens, never ticks).
    QString hoveredLink_;
    QLabel* subtitle_ = nullptr;
    QWidget* emailForm_ = nullptr;
    QLabel* emailLabel_ = nullptr;
    QLabel* emailHint_ = nullptr;
    QPushButton* changeEmailButton_ = nullptr;
    QLineEdit* emailField_ = nullptr;
    QWidget* codeBlock_ = nullptr;
    QLabel* codeLabel_ = nullptr;
    QPushButton* codeStatus_ = nullptr;
    DashboardLoginCodeField* codeDisplay_ = nullptr;
    QLineEdit* codeField_ = nullptr;
    QPushButton* primaryButton_ = nullptr;
    QLabel* dividerLabel_ = nullptr;
    QPushButton* wechatButton_ = nullptr;
    QPushButton* closeButton_ = nullptr;
    QLabel* noteIcon_ = nullptr;
    QLabel* noteLabel_ = nullptr;
    QCheckBox* agreementBox_ = nullptr;
    QLabel* agreementLabel_ = nullptr;
    QWidget* agreementOverlay_ = nullptr;
    QWidget* agreementCard_ = nullptr;
    // What the shown agreement prompt hides from a reader, given back when it goes.
    std::vector<QPointer<QWidget>> coveredByPrompt_;
    QLabel* agreementTitle_ = nullptr;
    QLabel* agreementText_ = nullptr;
    QPushButton* agreementAccept_ = nullptr;
    QPushButton* agreementCancel_ = nullptr;
    DashboardWechatLoginPanel* wechatPanel_ = nullptr;
    QVBoxLayout* contentLayout_ = nullptr;
    QTimer* timer_ = nullptr;
};

}  // namespace mirel::account
