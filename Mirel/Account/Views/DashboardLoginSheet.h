#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QVBoxLayout;

namespace mirel::account {

class DashboardAccountModel;
class DashboardWechatLoginPanel;

// The sign-in card the dashboard shows while the account model's presented sheet is the login
// sheet: an e-mail address, the six-digit code the service mails, the legal agreement that must
// be accepted before a code is sent or submitted, and the model's failure. The card holds only
// what was typed and the agreement; everything about the account lives in the model.
class DashboardLoginSheet : public QWidget {
    Q_OBJECT

public:
    explicit DashboardLoginSheet(DashboardAccountModel& model, QWidget* parent = nullptr);

    enum class Phase { requestCode, codeSent, enteringCode, verifying };
    Phase phase() const;

    // For tests and the screenshot tool.
    QLineEdit* emailField() const { return emailField_; }
    QLineEdit* codeField() const { return codeField_; }
    QPushButton* primaryButton() const { return primaryButton_; }
    QCheckBox* agreementBox() const { return agreementBox_; }
    // The agreement's text beside the box, wrapped to the card; a click toggles the box.
    QLabel* agreementLabel() const { return agreementLabel_; }
    QWidget* agreementPrompt() const { return agreementPrompt_; }
    QLabel* failureLabel() const { return failureLabel_; }
    QPushButton* wechatButton() const { return wechatButton_; }
    // Shown while signing in with WeChat (created on first use).
    DashboardWechatLoginPanel* wechatPanel() const { return wechatPanel_; }
    bool isWechatMode() const { return wechatMode_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void retranslate();
    void primaryAction();
    void performPrimaryAction();
    int resendSecondsRemaining() const;
    void setWechatMode(bool wechat);
    // The WeChat ticket waits for the agreement: completed at once when it is accepted.
    void completeWechatIfAgreed();

    DashboardAccountModel& model_;
    QLabel* brand_ = nullptr;
    QLabel* subtitle_ = nullptr;
    QLabel* emailLabel_ = nullptr;
    QLabel* emailHint_ = nullptr;
    QLineEdit* emailField_ = nullptr;
    QLabel* codeLabel_ = nullptr;
    QLineEdit* codeField_ = nullptr;
    QPushButton* primaryButton_ = nullptr;
    QPushButton* closeButton_ = nullptr;
    QCheckBox* agreementBox_ = nullptr;
    QLabel* agreementLabel_ = nullptr;
    QWidget* agreementPrompt_ = nullptr;
    QLabel* agreementText_ = nullptr;
    QPushButton* agreementAccept_ = nullptr;
    QPushButton* agreementCancel_ = nullptr;
    QLabel* failureLabel_ = nullptr;
    QPushButton* wechatButton_ = nullptr;
    DashboardWechatLoginPanel* wechatPanel_ = nullptr;
    bool wechatMode_ = false;
    QVBoxLayout* wechatLayout_ = nullptr;
    QTimer* clock_ = nullptr;
};

}  // namespace mirel::account
