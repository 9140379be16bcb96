#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QWidget>
#include <string>

#include "Mirel/Notifications/Messages/DashboardAppMessageModel.h"

class QLabel;

namespace mirel::notifications {

class DashboardPlainButton;

// One in-app message in the popover's list, 108 high: the open area (unread dot, bell tile,
// title, two lines of message, relative time) and, for an unread message, "Mark Read". An
// unread row has a light blue fill. Main thread.
class DashboardNotificationRow final : public QWidget {
    Q_OBJECT
public:
    explicit DashboardNotificationRow(const DashboardNotificationItem& item,
                                      QWidget* parent = nullptr);
    const DashboardNotificationItem& item() const { return item_; }
    QAbstractButton* openButton() const { return open_; }
    // None for a read item.
    DashboardPlainButton* markReadButton() const { return markRead_; }
    QLabel* messageLabel() const { return message_; }
    static QColor backgroundColor(bool isRead);

Q_SIGNALS:
    void openRequested();
    void markReadRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DashboardNotificationItem item_;
    QAbstractButton* open_ = nullptr;
    DashboardPlainButton* markRead_ = nullptr;
    QLabel* message_ = nullptr;
};

// Three static skeleton cards while the list loads; one accessible element. Main thread.
class DashboardNotificationLoadingView final : public QWidget {
    Q_OBJECT
public:
    explicit DashboardNotificationLoadingView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A centred state without rows: a symbol in a tinted tile, a title, a message when not empty and
// "Reload" when the state offers it. Main thread.
class DashboardNotificationMessageView final : public QWidget {
    Q_OBJECT
public:
    struct Content {
        std::string icon;
        QColor iconColor;
        QColor iconBackground;
        QString title;
        QString message;
        bool offersRetry = false;
    };
    explicit DashboardNotificationMessageView(const Content& content, QWidget* parent = nullptr);
    QLabel* titleLabel() const { return title_; }
    QLabel* messageLabel() const { return message_; }        // none for an empty message
    QAbstractButton* retryButton() const { return retry_; }  // none without retry

Q_SIGNALS:
    void retryRequested();

private:
    QLabel* title_ = nullptr;
    QLabel* message_ = nullptr;
    QAbstractButton* retry_ = nullptr;
};

// Text cut to at most `lines` lines of `width` in `font`, the last one ending in "…" when cut.
QString elidedLines(const QString& text, const QFont& font, int width, int lines);

}  // namespace mirel::notifications
