#pragma once

#include <QDialog>

#include <functional>

#include "Mirel/Account/Models/DashboardAccountModel.h"

class QLabel;
class QPushButton;

namespace mirel::account {

class DashboardWechatLoginPanel;

// The sheet that shows a binding challenge's WeChat page while the account model waits for the
// person to scan and confirm; closing it in any way cancels the binding through `onCancel`.
class DashboardWechatBindingSheet : public QDialog {
    Q_OBJECT

public:
    DashboardWechatBindingSheet(const DashboardWechatLoginChallenge& challenge,
                                std::function<void()> onCancel, QWidget* parent = nullptr);

    DashboardWechatLoginPanel* panel() const { return panel_; }
    QPushButton* closeButton() const { return closeButton_; }

    // The sheet is presented as a card with rounded corners of this radius.
    static constexpr int kCornerRadius = 20;

protected:
    void reject() override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<void()> onCancel_;
    QLabel* title_ = nullptr;
    QLabel* hint_ = nullptr;
    QPushButton* closeButton_ = nullptr;
    DashboardWechatLoginPanel* panel_ = nullptr;
};

}  // namespace mirel::account
