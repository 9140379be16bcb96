#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QSpacerItem;

namespace mirel::account {

class DashboardSettingsAccountModel;

// The in-window confirmation of an account deletion: a dimmed backdrop over the parent and a
// card on which the person types the confirmation word ("DELETE" / "注销") before Delete works.
// It shows the settings account model's deletion state; closing is refused while it deletes.
class DashboardDeleteAccountDialog : public QWidget {
    Q_OBJECT

public:
    // `onDeleted` runs after a successful deletion (the presenter closes its settings).
    DashboardDeleteAccountDialog(DashboardSettingsAccountModel& model,
                                 std::function<void()> onDeleted, QWidget* parent);

    QLineEdit* confirmationField() const { return field_; }
    QPushButton* deleteButton() const { return deleteButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }
    QLabel* failureLabel() const { return failure_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void deleteAccount();

    DashboardSettingsAccountModel& model_;
    std::function<void()> onDeleted_;
    QWidget* card_ = nullptr;
    QLabel* title_ = nullptr;
    QPushButton* closeButton_ = nullptr;
    QLabel* description_ = nullptr;
    QLabel* name_ = nullptr;
    QLabel* email_ = nullptr;
    QLabel* prompt_ = nullptr;
    QLineEdit* field_ = nullptr;
    QWidget* failureRow_ = nullptr;
    QLabel* failure_ = nullptr;
    QSpacerItem* failureGap_ = nullptr;
    QSpacerItem* actionsGap_ = nullptr;
    QWidget* deleteSpinner_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QPushButton* deleteButton_ = nullptr;
};

}  // namespace mirel::account
