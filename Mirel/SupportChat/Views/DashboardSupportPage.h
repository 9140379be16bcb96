#pragma once

#include <QWidget>
#include <optional>
#include <string>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace mirel::supportchat {

class DashboardSupportComposer;
class DashboardSupportLoadingView;
class DashboardSupportModel;
class DashboardSupportTimelineView;
class SupportChatIconButton;

// The support chat as a full page of the dashboard: the team's header, the conversation area
// (loading, sign-in, empty, failure or the timeline) and, for a signed-in user, the composer; the
// refresh and close buttons sit over its top-right corner and Escape closes it. Showing the page
// opens the model, hiding it closes the model; a change of the signed-in account while it shows is
// passed on. Main thread only.
class DashboardSupportPage final : public QWidget {
    Q_OBJECT
public:
    enum class Content { loading, signIn, empty, failure, timeline };

    DashboardSupportPage(DashboardSupportModel& model, std::optional<std::string> accountID,
                         QWidget* parent = nullptr);

    void setAccountID(const std::optional<std::string>& accountID);
    const std::optional<std::string>& accountID() const { return accountID_; }

    Content content() const;
    DashboardSupportTimelineView& timeline() const { return *timeline_; }
    DashboardSupportComposer& composer() const { return *composer_; }
    SupportChatIconButton& refreshButton() const { return *refresh_; }
    SupportChatIconButton& closeButton() const { return *close_; }
    QPushButton& stateButton() const { return *stateButton_; }
    QLabel& stateTitle() const { return *stateTitle_; }
    QLabel& stateMessage() const { return *stateMessage_; }

Q_SIGNALS:
    void closeRequested();
    void loginRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();
    void retranslate();

    DashboardSupportModel& model_;
    std::optional<std::string> accountID_;
    bool isShown_ = false;
    QLabel* title_;
    QLabel* subtitle_;
    QStackedWidget* conversation_;
    DashboardSupportLoadingView* loading_;
    QWidget* statePanel_;
    QLabel* stateSymbol_;
    QLabel* stateTitle_;
    QLabel* stateMessage_;
    QPushButton* stateButton_;
    DashboardSupportTimelineView* timeline_;
    DashboardSupportComposer* composer_;
    SupportChatIconButton* refresh_;
    SupportChatIconButton* close_;
};

}  // namespace mirel::supportchat
