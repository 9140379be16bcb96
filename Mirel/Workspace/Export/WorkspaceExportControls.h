#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QGraphicsOpacityEffect;
class QHBoxLayout;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace mirel::widgets {
class InteractionAnimation;
class WorkspaceSliderControl;
}  // namespace mirel::widgets

namespace mirel::workspace {

class WorkspaceRenderConfiguration;

// The small views every page of the export popover is built from.

// The titled icon line above a group of options; the title is shown verbatim.
class WorkspaceExportSectionHeader final : public QWidget {
    Q_OBJECT
public:
    WorkspaceExportSectionHeader(QString title, std::string symbol, QWidget* parent = nullptr);
    void setTitle(const QString& title);
    void setSymbol(const std::string& symbol);
    QString title() const;

private:
    QLabel* icon_ = nullptr;
    QLabel* title_ = nullptr;
};

// A button of the export popover. A click runs the action on a copy (the action may rebuild the
// view holding the button); a hover highlight fades in while the pointer is over the enabled
// button and drops at once when it is disabled.
class WorkspaceExportActionButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit WorkspaceExportActionButton(std::function<void()> action, QWidget* parent = nullptr);
    void setAction(std::function<void()> action) { action_ = std::move(action); }

protected:
    // The highlight, from 0 (resting) to 1 (hovered).
    double hoverValue() const;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    std::function<void()> action_;
    widgets::InteractionAnimation* hover_ = nullptr;
};

// One selectable option in a strip (a format, a preset, a rate, a target; also the stop button):
// a rounded control surface, brighter while hovered, with an accent border when selected and
// drawn at 0.38 opacity when disabled (never hovered then). Clicks run the action; the button
// keeps no selection of its own.
class WorkspaceExportChoiceButton final : public WorkspaceExportActionButton {
    Q_OBJECT
public:
    WorkspaceExportChoiceButton(QString title, QString accessibilityTitle,
                                std::optional<std::string> symbol, bool isSelected,
                                std::function<void()> action, QWidget* parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return isSelected_; }
    // Makes the button a plain action (the stop and reveal buttons), not a choice: assistive
    // technologies then read no checked state.
    void setActionButton();
    void setTitle(QString title, QString accessibilityTitle);
    void setHint(const QString& hint);
    bool isHovered() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override;

private:
    QString accessibilityTitle_;
    std::optional<std::string> symbol_;
    bool isSelected_ = false;
};

// The quality slider of the configuration with its caption and whole percentage.
class WorkspaceExportQualityControl final : public QWidget {
    Q_OBJECT
public:
    WorkspaceExportQualityControl(WorkspaceRenderConfiguration& configuration, std::string titleKey,
                                  std::string helpKey, QWidget* parent = nullptr);
    QString percentageText() const;
    widgets::WorkspaceSliderControl& slider() const { return *slider_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void refresh();

    QPointer<WorkspaceRenderConfiguration> configuration_;
    std::string titleKey_;
    std::string helpKey_;
    QLabel* title_ = nullptr;
    widgets::WorkspaceSliderControl* slider_ = nullptr;
    QLabel* percentage_ = nullptr;
    widgets::InteractionAnimation* hover_ = nullptr;
};

// The caption before an option that depends on another choice: a turn-down arrow and the title,
// 72 points wide.
class WorkspaceExportDependentOptionLabel final : public QWidget {
    Q_OBJECT
public:
    explicit WorkspaceExportDependentOptionLabel(QString title, QWidget* parent = nullptr);
    void setTitle(const QString& title);
    QString title() const;

private:
    QLabel* title_ = nullptr;
};

// The caption of a group of choices inside a strip, shown verbatim at its ideal size.
class WorkspaceExportInlineGroupLabel final : public QWidget {
    Q_OBJECT
public:
    explicit WorkspaceExportInlineGroupLabel(QString title, QWidget* parent = nullptr);
    QString title() const;

private:
    QLabel* title_ = nullptr;
};

// Makes a row of buttons one Tab stop: the focused button, else the selected choice, else the
// first; the arrow keys, Home and End move the focus between its shown, enabled buttons. The row
// deletes it before its buttons go.
class WorkspaceExportRowFocus final : public QObject {
public:
    // `buttons` gives the row's buttons in order.
    WorkspaceExportRowFocus(QWidget& row, std::function<std::vector<QAbstractButton*>()> buttons);
    // Takes `button`, one of the row's, into the row's focus.
    void add(QAbstractButton& button);
    // Makes `focused` (none: the selected choice, else the first) the row's one Tab stop.
    void update(QAbstractButton* focused);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The shown, enabled buttons of the row, in order.
    std::vector<QAbstractButton*> choices() const;
    // Moves the focus from `from` for an arrow key, Home or End; true when the key was the row's.
    bool moveFocus(QAbstractButton& from, int key);

    QWidget* row_ = nullptr;
    std::function<std::vector<QAbstractButton*>()> buttons_;
};

// A horizontally scrolling row without scroll bars: the strips of formats, presets, rates and
// targets. Its items keep their ideal widths; a row wider than the strip scrolls sideways, with
// a mouse wheel too, and fades out at an edge beyond which items are hidden. A round chevron
// button sits on each such edge, so that the hidden items plainly are there; a click brings the
// next stretch of them into view. The row is one Tab stop; the arrow keys move between its
// buttons.
class WorkspaceExportScrollingRow final : public QWidget {
    Q_OBJECT
public:
    explicit WorkspaceExportScrollingRow(int spacing, QWidget* parent = nullptr);
    ~WorkspaceExportScrollingRow() override;
    // Removes and deletes every item.
    void clear();
    void addItem(QWidget* item);
    // A thin vertical separator between groups (hidden from assistive technologies).
    void addDivider();
    // Names the strip for a reader: the strip and the scrolling parts that hold its items, each
    // an element a reader passes through on the way to them.
    void setAccessibleTitle(const QString& title);
    std::vector<QWidget*> items() const;
    // Scrolls, without animation, so that `item` is centred.
    void centreOn(QWidget* item);
    QScrollArea& scrollArea() const { return *scroll_; }
    // Whether the leading and the trailing edge fade out (items lie beyond them).
    bool fadesLeadingEdge() const { return fadesLeading_; }
    bool fadesTrailingEdge() const { return fadesTrailing_; }
    // The chevron on the leading or the trailing edge; shown while that edge fades.
    QAbstractButton& stepButton(bool trailing) const {
        return trailing ? *stepForward_ : *stepBack_;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateEdgeFades();
    void placeStepButtons();
    // Scrolls by most of the visible width, towards the trailing edge when `forward`.
    void step(bool forward);

    QScrollArea* scroll_ = nullptr;
    QGraphicsOpacityEffect* fade_ = nullptr;
    bool fadesLeading_ = false;
    bool fadesTrailing_ = false;
    QAbstractButton* stepBack_ = nullptr;
    QAbstractButton* stepForward_ = nullptr;
    QWidget* content_ = nullptr;
    QHBoxLayout* layout_ = nullptr;
    WorkspaceExportRowFocus* focus_ = nullptr;
};

// A label whose text is elided to its width (at the end, in the middle or at the start).
class WorkspaceExportElidedLabel final : public QWidget {
    Q_OBJECT
public:
    WorkspaceExportElidedLabel(Qt::TextElideMode mode, QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const { return text_; }
    void setLines(int lines);
    void setAlignment(Qt::Alignment alignment);
    void setTextColor(const QColor& colour);
    // Whether the text needs more lines than it has at the current width (it is then cut).
    bool isTruncated() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    Qt::TextElideMode mode_;
    int lines_ = 1;
    Qt::Alignment alignment_ = Qt::AlignLeft | Qt::AlignVCenter;
    QColor colour_;
};

class WorkspaceRenderModel;

// Re-reads a view from the export model: once at the next turn of the event loop after any run
// of changes of the model (its configuration included) or of the interface language.
class WorkspaceExportRefresher final : public QObject {
    Q_OBJECT
public:
    WorkspaceExportRefresher(QWidget& view, WorkspaceRenderModel& model,
                             std::function<void()> refresh);
    // Schedules a refresh; several requests before it runs make one.
    void schedule();
    // Refreshes now (and drops a scheduled refresh).
    void refreshNow();

private:
    std::function<void()> refresh_;
    bool isScheduled_ = false;
};

// Shared helpers of the export views.
namespace WorkspaceExportStyle {
// A text label in one font and colour.
QLabel* makeLabel(const QString& text, const QFont& font, const QColor& colour,
                  QWidget* parent = nullptr);
// The caption font: caption 2, semibold.
QFont captionFont();
// An icon pixmap of `symbol` in `colour` at `pixelSize`.
QPixmap symbolPixmap(const std::string& symbol, const QColor& colour, int pixelSize,
                     qreal devicePixelRatio);
// A row or column laid out on `widget` (none: a nested layout) edge to edge, its items `spacing`
// apart.
QHBoxLayout* makeRow(QWidget* widget, int spacing);
// Names `widget` (a group of controls a reader stops on) with the text of `key`, following the
// interface language.
void nameForReader(QWidget& widget, std::string key);
QVBoxLayout* makeColumn(QWidget* widget, int spacing);
// A label of `lines` lines in one font and colour, elided at its end.
WorkspaceExportElidedLabel* makeElidedLabel(const QFont& font, const QColor& colour, int lines,
                                            QWidget* parent);
// The grid of the option panels: a 672 × 370 panel of full-width rows stacked edge to edge, each
// row `height` high and holding two halves 324 wide, 24 apart.
constexpr int kOptionHalfWidth = 324;
QVBoxLayout* makeOptionPanel(QWidget& panel, const QString& objectName);
QHBoxLayout* makeOptionRow(QWidget* row, int height);
// A half of a row, its items stacked `spacing` apart.
QVBoxLayout* makeOptionHalf(QWidget* half, int spacing);
}  // namespace WorkspaceExportStyle

}  // namespace mirel::workspace
