#pragma once

#include <QAbstractButton>
#include <QWidget>
#include <optional>

class QLabel;
class QLineEdit;
class QToolButton;

namespace mirel::dashboard {

// The dashboard's floating search capsule (220 × 40): a magnifying glass, the query field, and
// the shortcut hint while the query is empty or a clear button while editing. Engaging it asks
// for the notifications to close; the dashboard owns the query (`queryChanged`).
class DashboardFloatingSearch final : public QWidget {
    Q_OBJECT
public:
    explicit DashboardFloatingSearch(QWidget* parent = nullptr);

    QLineEdit* field() const { return field_; }
    QToolButton* clearButton() const { return clear_; }
    QLabel* hintLabel() const { return hint_; }
    QString query() const;
    void setQuery(const QString& query);
    void setPlaceholder(const QString& placeholder);
    void setShortcutHint(const std::optional<QString>& hint);
    // The focus-search request: what a click does.
    void focusSearch();
    // The dismiss-search request: focus leaves the field.
    void dismissSearch();

Q_SIGNALS:
    void queryChanged(const QString& query);
    void dismissNotifications();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    static constexpr int kMinimumWidth = 220;
    static constexpr int kMaximumWidth = 420;

private:
    // QLineEdit's own horizontal text margin on each side.
    static constexpr int kTextMargin = 4;

    void updateTrailing();
    void fitToPlaceholder();

    QLineEdit* field_;
    QToolButton* clear_;
    QLabel* hint_;
    std::optional<QString> shortcutHint_;
    bool hovering_ = false;
};

// The notification bell with its unread badge (the count, "99+" from 100).
class DashboardNotificationButton final : public QAbstractButton {
    Q_OBJECT
public:
    explicit DashboardNotificationButton(QWidget* parent = nullptr);

    void setUnreadCount(int count);
    int unreadCount() const { return unread_; }
    // "" without a badge.
    QString badgeText() const;
    QSize sizeHint() const override { return {38, 38}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void updateLabel();

    int unread_ = 0;
};

}  // namespace mirel::dashboard
