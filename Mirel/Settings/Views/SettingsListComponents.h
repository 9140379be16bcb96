#pragma once

#include <QMargins>
#include <QPushButton>
#include <QString>
#include <QWidget>
#include <functional>
#include <string>
#include <string_view>

class QLabel;
class QScrollArea;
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

// One row: symbol, title (with an optional small note below it), flexible space, trailing view.
// Clickable rows are buttons. A disabled row dims its symbol and texts.
class DashboardSettingsListRow final : public QPushButton {
public:
    DashboardSettingsListRow(std::string_view symbol, const QString& title, QWidget* trailing,
                             bool clickable, QWidget* parent = nullptr);
    void setTitle(const QString& title);
    void setSymbol(std::string_view symbol);
    // A row that cannot be clicked is no button: clicks and keys do nothing, it shows no hover
    // highlight, takes no focus and reads as plain text to assistive technology.
    void setClickable(bool clickable);
    // The hover highlight of a clickable row, also for a row whose only control is a trailing
    // menu (follows `setClickable` otherwise).
    void setShowsHoverHighlight(bool shows);
    bool isClickable() const { return clickable_; }
    QString title() const;
    // A short note under the title ("Fixed shortcut"); empty hides it.
    void setNote(const QString& note);
    QString note() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool hitButton(const QPoint& position) const override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void applyColors();

    QLabel* icon_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* note_ = nullptr;
    std::string symbol_;
    bool clickable_;
};

// Gives a settings page's scroll area its look: no frame, no horizontal scrolling and a thin,
// rounded vertical scroll bar without arrows.
void styleSettingsScrollArea(QScrollArea& scroll);

// Lays out a settings page: a scroll area filling `page` over a white body named `bodyName`, which
// centres a column at most `maxWidth` wide inside `margins`. Returns the column's layout, which
// stacks the page's sections 24 apart.
QVBoxLayout* makeSettingsPageColumn(QWidget& page, const QString& bodyName, const QMargins& margins,
                                    int maxWidth);

QWidget* makeSettingsListDivider();
// A small trailing symbol in the tertiary colour ("arrow.up.right" for a link); the chevron is
// the one of a row that opens a page.
QLabel* makeSettingsListSymbol(std::string_view symbol);
QLabel* makeSettingsListChevron();
// A secondary value text on one line (callers elide long texts in the middle).
QLabel* makeSettingsListValue(const QString& text = {});
// The small spinner a row shows in place of its value while work runs.
QWidget* makeSettingsListSpinner();
// A small text button ("Refresh", "Clear").
QPushButton* makeSettingsSmallButton(const QString& text);

// The confirmation banner shown over the settings' bottom-trailing corner.
class DashboardSettingsToast final : public QWidget {
public:
    static constexpr QSize kBannerSize{384, 60};
    // The room around the banner for its shadow (blur 16, 5 down).
    static constexpr int kShadowMargin = 22;

    DashboardSettingsToast(std::function<void()> dismiss, QWidget* parent = nullptr);
    void setTexts(const QString& message, const QString& detail);
    // The banner inside the widget.
    QRect bannerRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* message_;
    QLabel* detail_;
};

}  // namespace mirel::settings
