#pragma once

#include <QPushButton>
#include <QString>
#include <QWidget>
#include <functional>
#include <string_view>

class QLabel;
class QVBoxLayout;

namespace mirel::settings {

// The settings pages' grouped-list style: a small title above a card of 52-point rows with a
// symbol, a title and a trailing accessory, thin inset dividers, secondary values and chevrons.
// Texts handed in are shown as they are.

// A titled card; add rows (and dividers between them) to `content()`.
class DashboardSettingsListGroup final : public QWidget {
public:
    explicit DashboardSettingsListGroup(const QString& title, QWidget* parent = nullptr);
    QVBoxLayout* content() const { return content_; }
    // Adds a row, with a divider before it unless it is the first.
    void addRow(QWidget* row);

private:
    QVBoxLayout* content_;
    int rows_ = 0;
};

// One row: symbol, title, flexible space, trailing view. Clickable rows are buttons.
class DashboardSettingsListRow final : public QPushButton {
public:
    DashboardSettingsListRow(std::string_view symbol, const QString& title, QWidget* trailing,
                             bool clickable, QWidget* parent = nullptr);
    void setTitle(const QString& title);
    void setSymbol(std::string_view symbol);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* icon_;
    QLabel* title_;
    bool clickable_;
};

QWidget* makeSettingsListDivider();
QLabel* makeSettingsListChevron();
// A secondary value text on one line (callers elide long texts in the middle).
QLabel* makeSettingsListValue(const QString& text = {});
// A small text button ("Refresh", "Clear").
QPushButton* makeSettingsSmallButton(const QString& text);

// The confirmation banner shown over the settings' bottom-trailing corner.
class DashboardSettingsToast final : public QWidget {
public:
    DashboardSettingsToast(std::function<void()> dismiss, QWidget* parent = nullptr);
    void setTexts(const QString& message, const QString& detail);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* message_;
    QLabel* detail_;
};

}  // namespace mirel::settings
