#pragma once

#include <QDialog>

#include <chrono>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace mirel::account {

class DashboardSettingsAccountModel;

// The sheet that binds an e-mail address proven by a six-digit code. It shows the settings
// account model's binding state and forwards what the person does; the model makes every
// transition. Closing it while a request runs is refused.
class DashboardEmailBindingSheet : public QDialog {
    Q_OBJECT

public:
    explicit DashboardEmailBindingSheet(DashboardSettingsAccountModel& model,
                                        QWidget* parent = nullptr);

    // Seconds until a new code may be asked for (0 when it may now).
    int resendRemaining(std::chrono::system_clock::time_point now) const;

    QLineEdit* emailField() const { return emailField_; }
    QLineEdit* codeField() const { return codeField_; }
    QPushButton* sendButton() const { return sendButton_; }
    QPushButton* confirmButton() const { return confirmButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }
    QLabel* errorLabel() const { return errorLabel_; }

protected:
    void reject() override;

private:
    void refresh();

    DashboardSettingsAccountModel& model_;
    QLabel* title_ = nullptr;
    QLabel* subtitle_ = nullptr;
    QLabel* emailLabel_ = nullptr;
    QLineEdit* emailField_ = nullptr;
    QLabel* codeLabel_ = nullptr;
    QLineEdit* codeField_ = nullptr;
    QWidget* codeBlock_ = nullptr;
    QWidget* errorBanner_ = nullptr;
    QLabel* errorLabel_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QPushButton* sendButton_ = nullptr;
    QPushButton* confirmButton_ = nullptr;
    QTimer* clock_ = nullptr;
};

}  // namespace mirel::account
