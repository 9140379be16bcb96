#pragma once

#include <QWidget>
#include <map>

#include "Mirel/Dashboard/Views/DashboardDestination.h"

class QLabel;
class QPushButton;

namespace mirel::dashboard {

class DashboardAccountPresenting;

// The dashboard's left column, 240 points wide: one button per destination (the selected one
// highlighted), then the account area at the bottom: the signed-in name with the settings
// button, or the sign-in button while nobody is signed in.
class DashboardSidebar final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 240;

    explicit DashboardSidebar(DashboardAccountPresenting& account, QWidget* parent = nullptr);

    void setSelection(DashboardDestination destination);
    QPushButton* button(DashboardDestination destination) const;
    QPushButton* settingsButton() const { return settings_; }
    QPushButton* signInButton() const { return signIn_; }
    // "Contact Mirel": shown only while signed in, with the support chat's unread replies.
    QPushButton* feedbackButton() const { return feedback_; }
    void setSupportUnreadCount(int count);

Q_SIGNALS:
    void destinationSelected(DashboardDestination destination);
    void settingsRequested();
    void signInRequested();
    void feedbackRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refreshAccount();
    void retranslate();
    void retranslateFeedback();
    // Every button at 52 % opacity while the sidebar is disabled.
    void updateEnabledLook();

    DashboardAccountPresenting& account_;
    std::map<DashboardDestination, QPushButton*> buttons_;
    QPushButton* signIn_ = nullptr;
    QPushButton* settings_ = nullptr;
    QWidget* secondary_ = nullptr;
    QPushButton* feedback_ = nullptr;
    QLabel* feedbackBadge_ = nullptr;
    int supportUnreadCount_ = 0;
};

}  // namespace mirel::dashboard
