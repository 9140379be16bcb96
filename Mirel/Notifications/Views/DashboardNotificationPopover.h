#pragma once

#include <QFrame>
#include <optional>
#include <string>
#include <vector>

#include "Mirel/Notifications/Messages/DashboardAppMessageModel.h"
#include "Mirel/Notifications/System/SystemNotificationRecords.h"

class QAbstractButton;
class QLabel;
class QVBoxLayout;

namespace mirel::notifications {

class DashboardNotificationHTMLView;

// The dashboard's notification card, 384 × 520: the list of in-app messages (loading, the rows,
// an empty or signed-out state, or a load failure with "Reload") and the detail of the selected
// message (its HTML in a web view, else its plain text). Both headers offer to enable desktop
// notifications while that permission is undecided. It keeps no state of its own: the host
// sets what it shows and owns the selected identifier, and the popover reports the user's
// actions through its signals. Escape dismisses. Main thread.
class DashboardNotificationPopover final : public QFrame {
    Q_OBJECT
public:
    struct State {
        DashboardNotificationPhase phase = DashboardNotificationPhase::empty;
        std::vector<DashboardNotificationItem> items;
        bool requiresLogin = false;
        std::optional<SystemNotificationAuthorization> systemNotificationAuthorization;
        std::optional<std::string> selectedItemID;
    };

    explicit DashboardNotificationPopover(QWidget* parent = nullptr);
    ~DashboardNotificationPopover() override;

    void setState(State state);
    const State& state() const { return state_; }

    // The derived values the headers show.
    int unreadCount() const;
    const DashboardNotificationItem* selectedItem() const;
    QString summary() const;
    bool showsSystemNotificationButton() const;

    // For tests and screenshots.
    QWidget* body() const { return body_; }
    QAbstractButton* systemNotificationButton() const { return systemButton_; }
    QAbstractButton* closeButton() const { return closeButton_; }
    QAbstractButton* backButton() const { return backButton_; }
    DashboardNotificationHTMLView* htmlView() const { return htmlView_; }
    QLabel* summaryLabel() const { return summaryLabel_; }

    static constexpr int kWidth = 384;
    static constexpr int kHeight = 520;
    static constexpr int kShadowMargin = 28;

Q_SIGNALS:
    // The user opened a row or went back: the host stores the identifier (none for the list).
    void selectedItemChanged(const std::optional<std::string>& id);
    void dismissRequested();
    void markReadRequested(const std::string& id);
    void retryRequested();
    void systemNotificationAuthorizationRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void rebuild();
    QWidget* buildListMode();
    QWidget* buildDetailMode(const DashboardNotificationItem& item);
    QWidget* buildListBody();
    QAbstractButton* makeSystemNotificationButton(QWidget* parent);
    QAbstractButton* makeCloseButton(QWidget* parent, bool labelled);

    State state_;
    QWidget* card_ = nullptr;
    QVBoxLayout* cardLayout_ = nullptr;
    QWidget* content_ = nullptr;
    QWidget* body_ = nullptr;
    QAbstractButton* systemButton_ = nullptr;
    QAbstractButton* closeButton_ = nullptr;
    QAbstractButton* backButton_ = nullptr;
    QLabel* summaryLabel_ = nullptr;
    DashboardNotificationHTMLView* htmlView_ = nullptr;
};

}  // namespace mirel::notifications
